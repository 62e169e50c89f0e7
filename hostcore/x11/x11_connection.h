#pragma once

#include <X11/Xlib.h>
// X.h names a query class CursorShape; the capture interface uses the name
// for its cursor image type.
#undef CursorShape

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture.h"

namespace qvhc::x11 {

// A display connection that never ends the process: a lost server sets
// lost() and every later Xlib call on it returns at once.
class Connection {
public:
    static std::unique_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    bool lost() const { return lost_.load(); }
    // Where the pointer is on the X screen; false when it cannot be asked.
    bool pointerOnRoot(int* rootX, int* rootY) const;

private:
    explicit Connection(Display* d) : display_(d) {}
    static void onConnectionLost(Display* d, void* self);

    Display* display_;
    std::atomic<bool> lost_{false};
};

// Protocol errors raised on one connection between construction and check():
// Xlib reports them asynchronously, so a request that may fail is followed by
// XSync. One trap at a time in the process; never nest them.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d);
    ~ErrorTrap();
    // Syncs and reports whether any error arrived since construction.
    bool failed();
    // The code of the first error that arrived (BadWindow ...), 0 for none;
    // read after failed().
    int firstErrorCode() const;

private:
    Display* display_;
    unsigned long firstSerial_;
};

// A display as the rest of the host sees it, plus where it is on the X screen.
struct Monitor {
    DisplayInfo info;  // x, y relative to the primary display
    int32_t rootX = 0;
    int32_t rootY = 0;
};

// RandR monitors in RandR's order; their index is the display id. Primary
// is RandR's primary flag, else the monitor at (0, 0), else the first. A
// server without RandR monitors has one display: the whole screen.
std::vector<Monitor> monitors(Display* d);

}  // namespace qvhc::x11
