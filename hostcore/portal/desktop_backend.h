#pragma once

#include <string>

namespace qvhc {

// Which desktop the host core sees and drives: an X server through Xlib, a
// wlroots compositor (sway and the like) through its own protocols, or any
// other Wayland compositor through the desktop portal.
enum class DesktopBackend { X11, Portal, Wlroots };

struct BackendEnvironment {
    std::string override;        // QVHC_BACKEND: "x11", "portal" or "wlroots"; else ignored
    std::string sessionType;     // XDG_SESSION_TYPE
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string display;         // DISPLAY
    // The X server named by DISPLAY is the compositor's XWayland.
    bool xIsXwayland = false;
    // The compositor named by WAYLAND_DISPLAY offers wlroots' screen copy
    // and virtual pointer.
    bool compositorOffersWlroots = false;
};

// The rule alone, for tests: the override wins; a Wayland session, or a
// Wayland display whose only X server is XWayland (or none), is the portal's;
// everything else stays on X11. A Wayland desktop whose compositor offers
// wlroots' protocols is served through them: no dialog, and its portal has
// no remote desktop.
DesktopBackend chooseBackend(const BackendEnvironment& environment);

// The choice for this process, made from its environment on first use and
// said once on standard error; the session type does not change while a
// process runs.
DesktopBackend sessionBackend();

const char* backendName(DesktopBackend backend);

}  // namespace qvhc
