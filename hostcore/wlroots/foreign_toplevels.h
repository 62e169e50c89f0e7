#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "window_list.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlroots/wayland_client.h"

namespace qvhc {

// The list has no destroy request: it is stopped, and the proxy let go.
inline void stopToplevelList(zwlr_foreign_toplevel_manager_v1* manager) {
    zwlr_foreign_toplevel_manager_v1_stop(manager);
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
}
QVHC_WAYLAND_DESTROY(zwlr_foreign_toplevel_manager_v1, stopToplevelList);
QVHC_WAYLAND_DESTROY(zwlr_foreign_toplevel_handle_v1, zwlr_foreign_toplevel_handle_v1_destroy);

// The windows of a wlroots compositor as its foreign-toplevel list tells
// them (title, app id, state), over one connection kept for the process, so
// a window keeps its id for as long as it is open. The protocol tells no
// process, stacking or place: the list has the focused window first, then
// the newest, and the app id as both app and bundle; the process comes from
// sway's IPC where there is one, else it is 0. Windows can be
// activated; moving and resizing another program's window is not offered.
class ForeignToplevels {
public:
    static ForeignToplevels& shared();

    // The titled windows but those of process ownPid; empty when the
    // compositor offers no list. Where sway's IPC answers, it gives each
    // window's process (and so tells ownPid's windows).
    std::vector<WindowEntry> windows(int64_t ownPid);
    // Brings a listed window to the front with the keyboard's focus,
    // restored first if minimised; false for an id that is not (or no
    // longer) listed.
    bool activate(int64_t id);
    // The title and app id of a listed window; false when it is not listed.
    bool describe(int64_t id, std::string* title, std::string* appId);

    // Titles are cut to this many characters, as on X11.
    static constexpr size_t kMaxTitle = 511;

    struct Toplevel {
        int64_t id = 0;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        // What the last "done" confirmed, and what arrives before the next.
        std::string title, appId, pendingTitle, pendingAppId;
        bool activated = false, minimized = false;
        bool pendingActivated = false, pendingMinimized = false;
        bool done = false;
        bool closed = false;
    };

private:
    ForeignToplevels() = default;
    // Connects when not connected or the compositor went away; under mutex_.
    bool refresh();
    void forget();

    std::mutex mutex_;
    int64_t nextId_ = 1;
    // Declared first, destroyed last: every proxy below belongs to it.
    std::unique_ptr<WaylandClient> client_;
    WaylandPtr<wl_seat> seat_;
    WaylandPtr<zwlr_foreign_toplevel_manager_v1> manager_;
    std::list<Toplevel> toplevels_;  // oldest first; nodes never move

    friend struct ToplevelEvents;
};

}  // namespace qvhc
