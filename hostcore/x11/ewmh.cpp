#include "x11/ewmh.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#undef CursorShape

#include <algorithm>
#include <thread>

namespace qvhc::x11 {

namespace {

// _NET_WM_STATE and friends say where a request comes from; 2 is a pager or
// taskbar, which managers obey where they might refuse an application.
constexpr long kSourcePager = 2;
constexpr long kIconicState = 3;

// ISO 8859-1 as UTF-8: the encoding ICCCM gives plain STRING properties.
std::string latin1ToUtf8(const unsigned char* s, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

Ewmh::Ewmh(Display* d) : display_(d) {
    const char* names[] = {"UTF8_STRING",
                           "_NET_CLIENT_LIST_STACKING",
                           "_NET_CLIENT_LIST",
                           "_NET_WM_NAME",
                           "_NET_WM_PID",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WORKAREA",
                           "_NET_CURRENT_DESKTOP",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTED",
                           "_NET_MOVERESIZE_WINDOW",
                           "WM_STATE",
                           "WM_CHANGE_STATE"};
    constexpr int count = int(sizeof names / sizeof names[0]);
    Atom atoms[count] = {};
    // One round trip for all of them.
    XInternAtoms(d, const_cast<char**>(names), count, False, atoms);
    int i = 0;
    for (Atom* a : {&utf8String_,
                    &netClientListStacking_,
                    &netClientList_,
                    &netWmName_,
                    &netWmPid_,
                    &netWmWindowType_,
                    &netWmState_,
                    &netWmStateHidden_,
                    &netWmStateMaximizedVert_,
                    &netWmStateMaximizedHorz_,
                    &netWmStateFullscreen_,
                    &netWmStateSkipTaskbar_,
                    &netFrameExtents_,
                    &netWorkarea_,
                    &netCurrentDesktop_,
                    &netActiveWindow_,
                    &netSupported_,
                    &netMoveresizeWindow_,
                    &wmState_,
                    &wmChangeState_}) {
        *a = atoms[i++];
    }
}

Atom Ewmh::atom(const char* name) const {
    return XInternAtom(display_, name, False);
}

std::vector<long> Ewmh::longs(Window w, Atom property, Atom type) {
    std::vector<long> out;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // 1 << 16 items are far more than any of these properties holds.
    if (XGetWindowProperty(display_, w, property, 0, 1L << 16, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && actualType == type && format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        out.assign(items, items + count);
    }
    if (data) {
        XFree(data);
    }
    return out;
}

std::optional<std::string> Ewmh::text(Window w, Atom property) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> out;
    if (XGetWindowProperty(display_, w, property, 0, 1L << 16, False, utf8String_, &actualType,
                           &format, &count, &after, &data) == Success &&
        data && actualType == utf8String_ && format == 8) {
        out.emplace(reinterpret_cast<const char*>(data), count);
    }
    if (data) {
        XFree(data);
    }
    return out;
}

bool Ewmh::exists(Window w) {
    XWindowAttributes a;
    return w != None && XGetWindowAttributes(display_, w, &a) != 0;
}

std::vector<Window> Ewmh::clientsBottomToTop() {
    std::vector<long> ids = longs(root(), netClientListStacking_, XA_WINDOW);
    if (ids.empty()) {
        ids = longs(root(), netClientList_, XA_WINDOW);
    }
    return std::vector<Window>(ids.begin(), ids.end());
}

std::string Ewmh::title(Window w) {
    if (auto name = text(w, netWmName_); name && !name->empty()) {
        return *name;
    }
    XTextProperty property{};
    if (!XGetWMName(display_, w, &property) || !property.value) {
        return {};
    }
    std::string out;
    if (property.format == 8 && property.encoding == utf8String_) {
        out.assign(reinterpret_cast<const char*>(property.value), property.nitems);
    } else if (property.format == 8 && property.encoding == XA_STRING) {
        out = latin1ToUtf8(property.value, property.nitems);
    } else {
        // COMPOUND_TEXT and the like: Xlib's converter knows them.
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) >= Success && list &&
            count > 0 && list[0]) {
            out = list[0];
        }
        if (list) {
            XFreeStringList(list);
        }
    }
    XFree(property.value);
    return out;
}

int64_t Ewmh::pid(Window w) {
    const std::vector<long> v = longs(w, netWmPid_, XA_CARDINAL);
    return v.empty() ? 0 : int64_t(uint32_t(v[0]));
}

std::string Ewmh::clientMachine(Window w) {
    XTextProperty property{};
    if (!XGetWMClientMachine(display_, w, &property) || !property.value) {
        return {};
    }
    std::string out(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return out;
}

std::string Ewmh::resourceClass(Window w) {
    XClassHint hint{};
    if (!XGetClassHint(display_, w, &hint)) {
        return {};
    }
    std::string out = hint.res_class ? hint.res_class : "";
    if (hint.res_name) {
        XFree(hint.res_name);
    }
    if (hint.res_class) {
        XFree(hint.res_class);
    }
    return out;
}

Window Ewmh::transientFor(Window w) {
    Window owner = None;
    return XGetTransientForHint(display_, w, &owner) ? owner : None;
}

std::vector<Atom> Ewmh::windowTypes(Window w) {
    const std::vector<long> v = longs(w, netWmWindowType_, XA_ATOM);
    return std::vector<Atom>(v.begin(), v.end());
}

std::vector<Atom> Ewmh::states(Window w) {
    const std::vector<long> v = longs(w, netWmState_, XA_ATOM);
    return std::vector<Atom>(v.begin(), v.end());
}

bool Ewmh::hasState(Window w, Atom state) {
    const std::vector<Atom> s = states(w);
    return std::find(s.begin(), s.end(), state) != s.end();
}

bool Ewmh::minimized(Window w) {
    const std::vector<long> icccm = longs(w, wmState_, wmState_);
    return (!icccm.empty() && icccm[0] == kIconicState) || hasState(w, netWmStateHidden_);
}

bool Ewmh::viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
}

FrameExtents Ewmh::frameExtents(Window w) {
    const std::vector<long> v = longs(w, netFrameExtents_, XA_CARDINAL);
    FrameExtents e;
    if (v.size() >= 4) {
        // A manager's bug must not turn the frame inside out.
        e.left = int32_t(std::clamp<long>(v[0], 0, 4096));
        e.right = int32_t(std::clamp<long>(v[1], 0, 4096));
        e.top = int32_t(std::clamp<long>(v[2], 0, 4096));
        e.bottom = int32_t(std::clamp<long>(v[3], 0, 4096));
    }
    return e;
}

std::optional<Rect> Ewmh::clientRect(Window w) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, w, &a) == 0) {
        return std::nullopt;
    }
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display_, w, root(), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    return Rect{x, y, a.width, a.height};
}

std::optional<Rect> Ewmh::visibleFrame(Window w) {
    std::optional<Rect> r = clientRect(w);
    if (r) {
        const FrameExtents e = frameExtents(w);
        r->x -= e.left;
        r->y -= e.top;
        r->width += e.left + e.right;
        r->height += e.top + e.bottom;
    }
    return r;
}

std::optional<Rect> Ewmh::workArea() {
    const std::vector<long> desktop = longs(root(), netCurrentDesktop_, XA_CARDINAL);
    const std::vector<long> areas = longs(root(), netWorkarea_, XA_CARDINAL);
    size_t index = desktop.empty() ? 0 : size_t(desktop[0]) * 4;
    if (index + 4 > areas.size()) {
        index = 0;
    }
    if (areas.size() < 4 || areas[index + 2] <= 0 || areas[index + 3] <= 0) {
        return std::nullopt;
    }
    return Rect{int32_t(areas[index]), int32_t(areas[index + 1]), int32_t(areas[index + 2]),
                int32_t(areas[index + 3])};
}

Window Ewmh::activeWindow() {
    const std::vector<long> v = longs(root(), netActiveWindow_, XA_WINDOW);
    return v.empty() ? None : Window(v[0]);
}

bool Ewmh::supported(Atom a) {
    const std::vector<long> v = longs(root(), netSupported_, XA_ATOM);
    return std::find(v.begin(), v.end(), long(a)) != v.end();
}

void Ewmh::sendToRoot(Window w, Atom message, long a0, long a1, long a2, long a3, long a4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = message;
    e.xclient.format = 32;
    e.xclient.data.l[0] = a0;
    e.xclient.data.l[1] = a1;
    e.xclient.data.l[2] = a2;
    e.xclient.data.l[3] = a3;
    e.xclient.data.l[4] = a4;
    XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display_);
}

void Ewmh::changeState(Window w, long action, Atom first, Atom second) {
    sendToRoot(w, netWmState_, action, long(first), long(second), kSourcePager, 0);
}

void Ewmh::moveResizeClient(Window w, const Rect& r) {
    const int width = std::max(1, r.width);
    const int height = std::max(1, r.height);
    if (supported(netMoveresizeWindow_)) {
        // Static gravity: the position is the client's own corner, so the
        // manager adds its frame outside it and nothing is guessed here.
        constexpr long kStaticGravity = 10;
        const long flags = kStaticGravity | (0xFL << 8) | (kSourcePager << 12);
        sendToRoot(w, netMoveresizeWindow_, flags, r.x, r.y, width, height);
        return;
    }
    // No manager that takes the request: the client is a child of the root,
    // where its position is exactly the one asked for.
    XMoveResizeWindow(display_, w, r.x, r.y, unsigned(width), unsigned(height));
    XFlush(display_);
}

void Ewmh::unminimize(Window w) {
    // Taking the hidden state away shows the window where it was without
    // focusing it; mapping it (the ICCCM way) makes managers activate it.
    changeState(w, 0, netWmStateHidden_);
}

void Ewmh::minimize(Window w) {
    sendToRoot(w, wmChangeState_, kIconicState, 0, 0, 0, 0);
}

void Ewmh::activate(Window w) {
    sendToRoot(w, netActiveWindow_, kSourcePager, CurrentTime, 0, 0, 0);
}

void Ewmh::bringToFront(Window w, std::chrono::milliseconds wait) {
    if (!exists(w)) {
        return;
    }
    if (activeWindow() == w && !minimized(w)) {
        return;
    }
    if (!supported(atom("_NET_ACTIVE_WINDOW"))) {
        // No manager to ask: the window is a child of the root and takes
        // the focus itself.
        XRaiseWindow(display_, w);
        XSetInputFocus(display_, w, RevertToParent, CurrentTime);
        XSync(display_, False);
        return;
    }
    // The manager restores, raises and focuses it in its own time.
    activate(w);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (activeWindow() != w && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace qvhc::x11
