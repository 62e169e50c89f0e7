#include "wlroots/foreign_toplevels.h"

#include <algorithm>
#include <cstring>

#include "wlroots/sway_ipc.h"

namespace qvhc {

namespace {

ForeignToplevels::Toplevel& of(void* data) {
    return *static_cast<ForeignToplevels::Toplevel*>(data);
}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
    .title = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                const char* title) { of(data).pendingTitle = title ? title : ""; },
    .app_id = [](void* data, zwlr_foreign_toplevel_handle_v1*,
                 const char* appId) { of(data).pendingAppId = appId ? appId : ""; },
    .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .state =
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
            auto& t = of(data);
            t.pendingActivated = t.pendingMinimized = false;
            const size_t count = states->size / sizeof(uint32_t);
            for (size_t i = 0; i < count; ++i) {
                uint32_t state = 0;
                std::memcpy(&state, static_cast<const char*>(states->data) + i * sizeof state,
                            sizeof state);
                t.pendingActivated |= state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
                t.pendingMinimized |= state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED;
            }
        },
    .done =
        [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            auto& t = of(data);
            t.title = t.pendingTitle;
            t.appId = t.pendingAppId;
            t.activated = t.pendingActivated;
            t.minimized = t.pendingMinimized;
            t.done = true;
        },
    .closed = [](void* data, zwlr_foreign_toplevel_handle_v1*) { of(data).closed = true; },
    .parent = [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

}  // namespace

struct ToplevelEvents {
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kListener = {
        .toplevel =
            [](void* data, zwlr_foreign_toplevel_manager_v1*,
               zwlr_foreign_toplevel_handle_v1* handle) {
                auto* self = static_cast<ForeignToplevels*>(data);
                ForeignToplevels::Toplevel& t = self->toplevels_.emplace_back();
                t.id = self->nextId_++;
                t.handle = handle;
                zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, &t);
            },
        .finished =
            [](void* data, zwlr_foreign_toplevel_manager_v1*) {
                // The compositor ended the list itself: nothing to stop.
                auto* self = static_cast<ForeignToplevels*>(data);
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(self->manager_.release()));
            },
    };
};

ForeignToplevels& ForeignToplevels::shared() {
    // Never destroyed: no exit-time teardown races a caller.
    static auto* instance = new ForeignToplevels();
    return *instance;
}

void ForeignToplevels::forget() {
    for (Toplevel& t : toplevels_) {
        zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
    }
    toplevels_.clear();
    manager_.reset();
    seat_.reset();
    client_.reset();
}

bool ForeignToplevels::refresh() {
    if (client_ && manager_ && client_->roundtrip()) {
        // A closed window's handle is ours to destroy.
        std::erase_if(toplevels_, [](const Toplevel& t) {
            if (t.closed) {
                zwlr_foreign_toplevel_handle_v1_destroy(t.handle);
            }
            return t.closed;
        });
        return true;
    }
    forget();
    client_ = WaylandClient::connect();
    if (!client_) {
        return false;
    }
    manager_.reset(static_cast<zwlr_foreign_toplevel_manager_v1*>(
        client_->bind(zwlr_foreign_toplevel_manager_v1_interface, 3)));
    seat_.reset(static_cast<wl_seat*>(client_->bind(wl_seat_interface, 1)));
    if (!manager_) {
        forget();
        return false;
    }
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_.get(), &ToplevelEvents::kListener, this);
    // The first round trip brings the handles, the second their details.
    if (!client_->roundtrip() || !client_->roundtrip()) {
        forget();
        return false;
    }
    return true;
}

std::vector<WindowEntry> ForeignToplevels::windows(int64_t ownPid) {
    std::lock_guard lock(mutex_);
    std::vector<WindowEntry> list;
    if (!refresh()) {
        return list;
    }
    const std::vector<SwayIpc::Window> placed = SwayIpc::windows();
    for (auto it = toplevels_.rbegin(); it != toplevels_.rend(); ++it) {
        const Toplevel& t = *it;
        if (!t.done || t.closed || t.title.empty()) {
            continue;
        }
        WindowEntry e;
        e.id = t.id;
        e.title = validUtf8(t.title, kMaxTitle);
        e.app = validUtf8(t.appId);
        e.bundle = e.app;
        e.minimized = t.minimized;
        for (const SwayIpc::Window& w : placed) {
            if (w.title == t.title && w.appId == t.appId) {
                e.pid = w.pid;
            }
        }
        if (ownPid > 0 && e.pid == ownPid) {
            continue;
        }
        // The focused window is the front one.
        list.insert(t.activated ? list.begin() : list.end(), std::move(e));
    }
    return list;
}

bool ForeignToplevels::activate(int64_t id) {
    std::lock_guard lock(mutex_);
    if (!refresh() || !seat_) {
        return false;
    }
    for (const Toplevel& t : toplevels_) {
        if (t.id == id && !t.closed) {
            // A minimised window is restored first: activating alone leaves
            // it minimised on some compositors.
            if (t.minimized) {
                zwlr_foreign_toplevel_handle_v1_unset_minimized(t.handle);
            }
            zwlr_foreign_toplevel_handle_v1_activate(t.handle, seat_.get());
            return client_->roundtrip();
        }
    }
    return false;
}

bool ForeignToplevels::describe(int64_t id, std::string* title, std::string* appId) {
    std::lock_guard lock(mutex_);
    if (!refresh()) {
        return false;
    }
    for (const Toplevel& t : toplevels_) {
        if (t.id == id && t.done && !t.closed) {
            *title = t.title;
            *appId = t.appId;
            return true;
        }
    }
    return false;
}

}  // namespace qvhc
