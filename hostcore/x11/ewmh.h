#pragma once

#include <X11/Xlib.h>
// X.h names a query class CursorShape; the capture interface uses the name
// for its cursor image type.
#undef CursorShape

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvhc::x11 {

// A rectangle in root-window coordinates.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Rect&) const = default;
};

// The decorations a reparenting window manager draws around a client, in
// pixels per side (_NET_FRAME_EXTENTS); all zero without decorations.
struct FrameExtents {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
};

// What an EWMH/ICCCM window manager publishes about its clients, and the
// requests it takes from other programs. Window ids are client windows (the
// ones the manager lists), never its frames. Every read is a round trip; a
// window that is gone reads as empty (Xlib's error is swallowed by the
// connection's handler).
class Ewmh {
public:
    explicit Ewmh(Display* d);

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

    // True when the id names an existing window.
    bool exists(Window w);
    // _NET_CLIENT_LIST_STACKING bottom to top (_NET_CLIENT_LIST in mapping
    // order where the manager has no stacking list); empty without a manager.
    std::vector<Window> clientsBottomToTop();
    // _NET_WM_NAME, else WM_NAME converted from its encoding; UTF-8.
    std::string title(Window w);
    // _NET_WM_PID, 0 when absent.
    int64_t pid(Window w);
    // WM_CLIENT_MACHINE, empty when absent.
    std::string clientMachine(Window w);
    // The class part of WM_CLASS, empty when absent.
    std::string resourceClass(Window w);
    // WM_TRANSIENT_FOR, None when absent.
    Window transientFor(Window w);
    std::vector<Atom> windowTypes(Window w);
    std::vector<Atom> states(Window w);
    bool hasState(Window w, Atom state);
    // ICCCM WM_STATE iconic, or _NET_WM_STATE_HIDDEN.
    bool minimized(Window w);
    // Mapped with every ancestor mapped: its pixels are on the screen.
    bool viewable(Window w);
    FrameExtents frameExtents(Window w);
    // The client's own area (inside its border) in root coordinates.
    std::optional<Rect> clientRect(Window w);
    // The area the user sees as the window: the client with the manager's
    // decorations around it.
    std::optional<Rect> visibleFrame(Window w);
    // _NET_WORKAREA of the current desktop: the screen less panels and docks.
    std::optional<Rect> workArea();
    Window activeWindow();
    bool supported(Atom a);

    // Requests to the window manager (source indication "pager": they come
    // from a program acting for the user, not from the window's owner).
    // _NET_WM_STATE action 0 remove, 1 add.
    void changeState(Window w, long action, Atom first, Atom second = 0);
    // Moves and sizes the client area to r (root coordinates); the manager
    // puts its frame around it.
    void moveResizeClient(Window w, const Rect& r);
    // Brings a minimised window back without giving it the focus.
    void unminimize(Window w);
    void minimize(Window w);
    // Raises and focuses the window as a taskbar click would.
    void activate(Window w);
    // Activates the window unless it is in front already, and waits up to
    // `wait` for the manager to do it.
    void bringToFront(Window w, std::chrono::milliseconds wait);

    // Atoms of the EWMH names used across the host.
    Atom netWmStateHidden() const { return netWmStateHidden_; }
    Atom netWmStateMaximizedVert() const { return netWmStateMaximizedVert_; }
    Atom netWmStateMaximizedHorz() const { return netWmStateMaximizedHorz_; }
    Atom netWmStateFullscreen() const { return netWmStateFullscreen_; }
    Atom netWmStateSkipTaskbar() const { return netWmStateSkipTaskbar_; }
    Atom netFrameExtents() const { return netFrameExtents_; }
    Atom atom(const char* name) const;

private:
    // The 32-bit items of a property (XIDs, cardinals, atoms), widened to
    // long as Xlib hands them out.
    std::vector<long> longs(Window w, Atom property, Atom type);
    std::optional<std::string> text(Window w, Atom property);
    void sendToRoot(Window w, Atom message, long a0, long a1, long a2, long a3, long a4);

    Display* display_;
    Atom utf8String_;
    Atom netClientListStacking_;
    Atom netClientList_;
    Atom netWmName_;
    Atom netWmPid_;
    Atom netWmWindowType_;
    Atom netWmState_;
    Atom netWmStateHidden_;
    Atom netWmStateMaximizedVert_;
    Atom netWmStateMaximizedHorz_;
    Atom netWmStateFullscreen_;
    Atom netWmStateSkipTaskbar_;
    Atom netFrameExtents_;
    Atom netWorkarea_;
    Atom netCurrentDesktop_;
    Atom netActiveWindow_;
    Atom netSupported_;
    Atom netMoveresizeWindow_;
    Atom wmState_;
    Atom wmChangeState_;
};

}  // namespace qvhc::x11
