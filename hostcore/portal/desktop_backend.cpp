#include "portal/desktop_backend.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace

DesktopBackend chooseBackend(const BackendEnvironment& e) {
    if (e.override == "x11") {
        return DesktopBackend::X11;
    }
    if (e.override == "portal") {
        return DesktopBackend::Portal;
    }
    if (e.sessionType == "wayland") {
        return DesktopBackend::Portal;
    }
    if (e.sessionType == "x11" || e.waylandDisplay.empty()) {
        return DesktopBackend::X11;
    }
    return e.display.empty() || e.xIsXwayland ? DesktopBackend::Portal : DesktopBackend::X11;
}

const char* backendName(DesktopBackend backend) {
    return backend == DesktopBackend::Portal ? "portal" : "x11";
}

DesktopBackend sessionBackend() {
    static const DesktopBackend chosen = [] {
        BackendEnvironment e;
        e.override = envText("QVHC_BACKEND");
        e.sessionType = envText("XDG_SESSION_TYPE");
        e.waylandDisplay = envText("WAYLAND_DISPLAY");
        e.display = envText("DISPLAY");
        const bool undecided = e.override != "x11" && e.override != "portal" &&
                               e.sessionType.empty() && !e.waylandDisplay.empty() &&
                               !e.display.empty();
        e.xIsXwayland = undecided && displayIsXwayland();
        const DesktopBackend backend = chooseBackend(e);
        std::fprintf(stderr, "Desktop backend: %s (session type \"%s\"%s)\n", backendName(backend),
                     e.sessionType.c_str(), e.override.empty() ? "" : ", chosen by QVHC_BACKEND");
        return backend;
    }();
    return chosen;
}

}  // namespace qvhc
