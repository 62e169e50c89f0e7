#include "wlroots/wayland_client.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace qvhc {

namespace {

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
        static_cast<std::vector<WaylandClient::Global>*>(data)->push_back(
            {name, interface, version});
    },
    [](void* data, wl_registry*, uint32_t name) {
        auto& globals = *static_cast<std::vector<WaylandClient::Global>*>(data);
        std::erase_if(globals, [name](const WaylandClient::Global& g) { return g.name == name; });
    },
};

}  // namespace

std::unique_ptr<WaylandClient> WaylandClient::connect(int timeoutMs) {
    std::unique_ptr<WaylandClient> client(new WaylandClient());
    client->display_.reset(wl_display_connect(nullptr));
    if (!client->display_) {
        return nullptr;
    }
    client->registry_.reset(wl_display_get_registry(client->display()));
    wl_registry_add_listener(client->registry_.get(), &kRegistryListener, &client->globals_);
    if (!client->roundtrip(timeoutMs) || client->globals_.empty()) {
        return nullptr;
    }
    return client;
}

WaylandClient::~WaylandClient() {
    registry_.reset();
    if (display_) {
        wl_display_flush(display());
    }
}

bool WaylandClient::offers(const wl_interface& interface) const {
    for (const Global& g : globals_) {
        if (g.interface == interface.name) {
            return true;
        }
    }
    return false;
}

void* WaylandClient::bind(const wl_interface& interface, uint32_t maxVersion, uint32_t* version) {
    for (const Global& g : globals_) {
        if (g.interface == interface.name) {
            if (version) {
                *version = std::min(g.version, maxVersion);
            }
            return bindName(g, interface, maxVersion);
        }
    }
    return nullptr;
}

void* WaylandClient::bindName(const Global& global, const wl_interface& interface,
                              uint32_t maxVersion) {
    return wl_registry_bind(registry_.get(), global.name, &interface,
                            std::min(global.version, maxVersion));
}

bool WaylandClient::failed() const {
    return wl_display_get_error(display_.get()) != 0;
}

bool WaylandClient::flush() {
    while (wl_display_flush(display()) < 0) {
        if (errno != EAGAIN) {
            return false;
        }
        pollfd p{wl_display_get_fd(display()), POLLOUT, 0};
        if (poll(&p, 1, kDefaultTimeoutMs) <= 0) {
            return false;
        }
    }
    return true;
}

bool WaylandClient::pump() {
    wl_display* d = display();
    if (wl_display_prepare_read(d) == 0) {
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            if (wl_display_read_events(d) < 0) {
                return false;
            }
        } else {
            wl_display_cancel_read(d);
        }
    }
    return wl_display_dispatch_pending(d) >= 0 && flush();
}

bool WaylandClient::dispatchUntil(const std::function<bool()>& done, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    wl_display* d = display();
    for (;;) {
        if (wl_display_dispatch_pending(d) < 0) {
            return false;
        }
        if (done()) {
            return true;
        }
        if (!flush()) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            return !failed();
        }
        if (wl_display_prepare_read(d) != 0) {
            continue;  // events already queued: dispatch them first
        }
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready <= 0) {
            wl_display_cancel_read(d);
            if (ready < 0 && errno != EINTR) {
                return false;
            }
            continue;
        }
        if (wl_display_read_events(d) < 0) {
            return false;
        }
    }
}

bool WaylandClient::roundtrip(int timeoutMs) {
    bool answered = false;
    static const wl_callback_listener kDone = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    WaylandPtr<wl_callback> sync(wl_display_sync(display()));
    wl_callback_add_listener(sync.get(), &kDone, &answered);
    return dispatchUntil([&] { return answered; }, timeoutMs) && answered;
}

}  // namespace qvhc
