#include "portal/desktop_backend.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "wlroots/wayland_client.h"

namespace qvhc {

namespace {

std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Asked only when the environment leaves it open: XWayland announces itself
// with an extension of its own name.
bool displayIsXwayland() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        return false;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    const bool xwayland = XQueryExtension(d, "XWAYLAND", &opcode, &event, &error) != False;
    XCloseDisplay(d);
    return xwayland;
}

// Asked only when the session is a Wayland one: which protocols the
// compositor announces.
bool compositorOffersWlroots() {
    const std::unique_ptr<WaylandClient> client = WaylandClient::connect();
    if (!client) {
        return false;
    }
    bool screencopy = false;
    bool pointer = false;
    for (const WaylandClient::Global& g : client->globals()) {
        screencopy = screencopy || g.interface == "zwlr_screencopy_manager_v1";
        pointer = pointer || g.interface == "zwlr_virtual_pointer_manager_v1";
    }
    return screencopy && pointer;
}

bool known(const std::string& override) {
    return override == "x11" || override == "portal" || override == "wlroots";
}

}  // namespace

DesktopBackend chooseBackend(const BackendEnvironment& e) {
    if (e.override == "x11") {
        return DesktopBackend::X11;
    }
    if (e.override == "portal") {
        return DesktopBackend::Portal;
    }
    if (e.override == "wlroots") {
        return DesktopBackend::Wlroots;
    }
    const DesktopBackend wayland =
        e.compositorOffersWlroots ? DesktopBackend::Wlroots : DesktopBackend::Portal;
    if (e.sessionType == "wayland") {
        return wayland;
    }
    if (e.sessionType == "x11" || e.waylandDisplay.empty()) {
        return DesktopBackend::X11;
    }
    return e.display.empty() || e.xIsXwayland ? wayland : DesktopBackend::X11;
}

const char* backendName(DesktopBackend backend) {
    switch (backend) {
        case DesktopBackend::Portal:
            return "portal";
        case DesktopBackend::Wlroots:
            return "wlroots";
        case DesktopBackend::X11:
            break;
    }
    return "x11";
}

DesktopBackend sessionBackend() {
    static const DesktopBackend chosen = [] {
        BackendEnvironment e;
        e.override = envText("QVHC_BACKEND");
        e.sessionType = envText("XDG_SESSION_TYPE");
        e.waylandDisplay = envText("WAYLAND_DISPLAY");
        e.display = envText("DISPLAY");
        const bool undecided = !known(e.override) && e.sessionType.empty() &&
                               !e.waylandDisplay.empty() && !e.display.empty();
        e.xIsXwayland = undecided && displayIsXwayland();
        // Only a session that would go to the portal asks its compositor.
        e.compositorOffersWlroots = !known(e.override) &&
                                    chooseBackend(e) == DesktopBackend::Portal &&
                                    compositorOffersWlroots();
        const DesktopBackend backend = chooseBackend(e);
        std::fprintf(stderr, "Desktop backend: %s (session type \"%s\"%s)\n", backendName(backend),
                     e.sessionType.c_str(), e.override.empty() ? "" : ", chosen by QVHC_BACKEND");
        return backend;
    }();
    return chosen;
}

}  // namespace qvhc
