#pragma once

#include <memory>

namespace qvhc::x11 {
class Connection;
}

namespace qvhc {

// The display's active window, as the window manager reports it.
class ForegroundWindow {
public:
    // An X window id; Xlib stays out of this header, whose macros clash with
    // the capture interface's names.
    using WindowId = unsigned long;

    ForegroundWindow();
    ~ForegroundWindow();
    // 0 when there is none or the display cannot be reached.
    WindowId active();
    // True when the window belongs to a program running as root (the Linux
    // reading of an elevated program), as the X server knows its client;
    // false when the server cannot tell.
    bool ownedByRoot(WindowId window);
    bool activeOwnedByRoot() { return ownedByRoot(active()); }

private:
    bool reachable();

    std::unique_ptr<x11::Connection> connection_;
};

}  // namespace qvhc
