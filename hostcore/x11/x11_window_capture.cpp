#include "x11/x11_window_capture.h"

#include <X11/Xproto.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#undef CursorShape

#include <algorithm>
#include <thread>

#include "capture_geometry.h"
#include "clock.h"
#include "x11/ewmh.h"

namespace qvhc {

namespace {

// A minimised window is shown again before it is captured; a manager that
// animates it needs a moment.
constexpr int64_t kUnminimizeWaitUs = 1'000'000;
constexpr int64_t kUnminimizePollUs = 20'000;
// A window that is off the screen (minimised by the user, on another
// desktop) is looked at again this often: nothing announces its return
// when only an ancestor is mapped.
constexpr int64_t kNameRetryUs = 100'000;
// Managers tell a client of a frame move by a synthetic event; should one
// not, the area is still read again this often.
constexpr int64_t kGeometryRefreshUs = 250'000;
// How long the first picture waits for the client to repaint its redirected
// window (a client that draws nothing new, or a window a compositor had
// redirected already, whose pixmap is complete, is captured after it), and
// how long the drawing must have been quiet before: the server's own
// background fill comes first, the client's repaint a moment later.
constexpr int64_t kFirstPaintWaitUs = 200'000;
constexpr int64_t kFirstPaintQuietUs = 40'000;

// The capture hands BGRA pixels on: a TrueColor visual with red in bits
// 16-23 is exactly that layout (32-bit visuals add alpha in the top byte).
bool isBgraVisual(const Visual* v, int depth) {
    return (depth == 24 || depth == 32) && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 &&
           v->blue_mask == 0xFF;
}

}  // namespace

X11WindowCapture::X11WindowCapture(int64_t window)
    // X ids are 29-bit numbers; anything else names no window.
    : window_(window > 0 && window <= 0x1FFFFFFF ? Window(window) : None) {}

X11WindowCapture::~X11WindowCapture() {
    release();
}

void X11WindowCapture::releasePixmap() {
    if (pixmap_ && connection_ && !connection_->lost()) {
        XFreePixmap(connection_->display(), pixmap_);
    }
    pixmap_ = 0;
}

void X11WindowCapture::release() {
    const bool alive = connection_ && !connection_->lost();
    image_.release(alive);
    releasePixmap();
    if (alive) {
        Display* d = connection_->display();
        if (damage_) {
            XDamageDestroy(d, damage_);
        }
        // Errors for a window that is gone by now are swallowed by the
        // connection's handler.
        if (redirected_) {
            XCompositeUnredirectWindow(d, window_, CompositeRedirectAutomatic);
        }
        XSync(d, False);
    }
    damage_ = 0;
    redirected_ = false;
    ewmh_.reset();
    connection_.reset();
}

void X11WindowCapture::noteBadWindow(int errorCode) {
    if (errorCode == BadWindow) {
        closed_ = true;
    }
}

bool X11WindowCapture::open() {
    release();
    if (window_ == None) {
        closed_ = true;
    }
    if (closed_) {
        return false;
    }
    connection_ = x11::Connection::open();
    if (!connection_) {
        return false;
    }
    Display* d = connection_->display();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 2;
    // NameWindowPixmap came with Composite 0.2.
    if (!XCompositeQueryExtension(d, &eventBase, &errorBase) ||
        !XCompositeQueryVersion(d, &major, &minor) || (major == 0 && minor < 2)) {
        release();
        return false;
    }

    XWindowAttributes attributes{};
    {
        x11::ErrorTrap trap(d);
        const bool read = XGetWindowAttributes(d, window_, &attributes) != 0;
        if (trap.failed() || !read) {
            noteBadWindow(trap.firstErrorCode());
            release();
            return false;
        }
    }
    if (attributes.c_class != InputOutput || !isBgraVisual(attributes.visual, attributes.depth)) {
        release();
        return false;
    }

    ewmh_ = std::make_unique<x11::Ewmh>(d);
    if (ewmh_->minimized(window_)) {
        ewmh_->unminimize(window_);
        Clock& clock = SystemClock::instance();
        const int64_t deadline = clock.nowUs() + kUnminimizeWaitUs;
        while (!ewmh_->viewable(window_) && clock.nowUs() < deadline) {
            clock.sleepUs(kUnminimizePollUs);
        }
    }

    // Structure events tell of resizes, moves (the manager's synthetic
    // notices), mapping and destruction. Each client has its own selection,
    // so the window's owner and manager keep theirs.
    XSelectInput(d, window_, StructureNotifyMask);
    {
        x11::ErrorTrap trap(d);
        XCompositeRedirectWindow(d, window_, CompositeRedirectAutomatic);
        if (trap.failed()) {
            noteBadWindow(trap.firstErrorCode());
            release();
            return false;
        }
    }
    redirected_ = true;
    if (XDamageQueryExtension(d, &damageEventBase_, &errorBase)) {
        damage_ = XDamageCreate(d, window_, XDamageReportNonEmpty);
    }
    firstPaintDeadline_ = damage_ ? SystemClock::instance().nowUs() + kFirstPaintWaitUs : 0;
    lastDamageUs_ = 0;

    primaryRootX_ = primaryRootY_ = 0;
    for (const x11::Monitor& m : x11::monitors(d)) {
        if (m.info.primary) {
            primaryRootX_ = m.rootX - m.info.x;
            primaryRootY_ = m.rootY - m.info.y;
        }
    }
    needName_ = true;
    nextNameTry_ = 0;
    geometryDirty_ = true;
    lastArea_ = DisplayInfo{};
    damageArea_.clear();
    if (!namePixmap()) {
        release();
        return false;
    }
    refreshGeometry();
    if (closed_ || connection_->lost()) {
        release();
        return false;
    }
    return width_ > 0 && height_ > 0;
}

bool X11WindowCapture::namePixmap() {
    Display* d = connection_->display();
    // Until this succeeds, the next try waits (or an event of the window).
    nextNameTry_ = SystemClock::instance().nowUs() + kNameRetryUs;
    XWindowAttributes attributes{};
    Pixmap named = 0;
    {
        x11::ErrorTrap trap(d);
        const bool read = XGetWindowAttributes(d, window_, &attributes) != 0;
        // Only a window on the screen has pixels to name.
        if (read && attributes.map_state == IsViewable) {
            named = XCompositeNameWindowPixmap(d, window_);
        }
        if (trap.failed()) {
            noteBadWindow(trap.firstErrorCode());
            // The id was reserved but names nothing: there is nothing to free.
            return false;
        }
        if (!read || !named) {
            return false;
        }
    }
    // The pixmap's own size: the window may have been resized between the
    // two requests, and the pixmap is what will be read.
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(d, named, &root, &x, &y, &w, &h, &border, &depth)) {
        XFreePixmap(d, named);
        return false;
    }
    const int32_t bw = attributes.border_width;
    const int32_t contentW = int32_t(w) - 2 * bw;
    const int32_t contentH = int32_t(h) - 2 * bw;
    if (contentW <= 0 || contentH <= 0) {
        XFreePixmap(d, named);
        return false;
    }
    releasePixmap();
    pixmap_ = named;
    border_ = bw;
    if (contentW != contentWidth_ || contentH != contentHeight_ || !image_.pixels()) {
        if (!image_.create(d, attributes.visual, attributes.depth, contentW, contentH)) {
            releasePixmap();
            return false;
        }
    }
    contentWidth_ = contentW;
    contentHeight_ = contentH;
    width_ = std::max(2, contentW & ~1);
    height_ = std::max(2, contentH & ~1);
    needName_ = false;
    nextNameTry_ = 0;
    needFullFrame_ = true;
    return true;
}

bool X11WindowCapture::drainEvents() {
    Display* d = connection_->display();
    bool sawDamage = false;
    while (!connection_->lost() && XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
            case DestroyNotify:
                if (e.xdestroywindow.window == window_) {
                    closed_ = true;
                }
                break;
            case ConfigureNotify:
                if (e.xconfigure.window == window_) {
                    geometryDirty_ = true;
                    // A new size means a new pixmap; a move keeps it.
                    if (e.xconfigure.width != contentWidth_ ||
                        e.xconfigure.height != contentHeight_ ||
                        e.xconfigure.border_width != border_) {
                        needName_ = true;
                        nextNameTry_ = 0;
                    }
                }
                break;
            case MapNotify:
            case ReparentNotify:
                // Mapping allocates a new pixmap; a new parent moves the window.
                needName_ = true;
                nextNameTry_ = 0;
                geometryDirty_ = true;
                break;
            default:
                if (damage_ && e.type == damageEventBase_ + XDamageNotify) {
                    sawDamage = true;
                }
                break;
        }
    }
    if (sawDamage) {
        lastDamageUs_ = SystemClock::instance().nowUs();
    }
    if (sawDamage && !connection_->lost()) {
        damageArea_.take(d, damage_, 0, 0, contentWidth_, contentHeight_);
    }
    return !connection_->lost();
}

void X11WindowCapture::refreshGeometry() {
    Display* d = connection_->display();
    lastGeometryRefresh_ = SystemClock::instance().nowUs();
    geometryDirty_ = false;
    std::optional<x11::Rect> area;
    {
        x11::ErrorTrap trap(d);
        area = ewmh_->clientRect(window_);
        if (trap.failed()) {
            noteBadWindow(trap.firstErrorCode());
            return;
        }
    }
    if (!area) {
        return;
    }
    // The picture is the client area, so that is where input lands and
    // where the cursor is looked for.
    DisplayInfo info;
    info.id = -1;
    info.x = area->x - primaryRootX_;
    info.y = area->y - primaryRootY_;
    info.width = std::max(1, area->width);
    info.height = std::max(1, area->height);
    info.primary = false;
    if (info.x != lastArea_.x || info.y != lastArea_.y || info.width != lastArea_.width ||
        info.height != lastArea_.height) {
        lastArea_ = info;
        CaptureGeometry::set(info);
    }
}

int32_t X11WindowCapture::acquire(int32_t timeoutMs, CapturedFrame* out) {
    if (closed_ || !connection_ || !out) {
        return -1;
    }
    Clock& clock = SystemClock::instance();
    const int64_t deadline = clock.nowUs() + int64_t(std::max(timeoutMs, 0)) * 1000;
    for (;;) {
        if (!drainEvents()) {
            return -1;
        }
        if (closed_) {
            return -1;
        }
        const int64_t now = clock.nowUs();
        if (geometryDirty_ || now - lastGeometryRefresh_ >= kGeometryRefreshUs) {
            refreshGeometry();
        }
        if (needName_ && now >= nextNameTry_) {
            namePixmap();
        }
        if (closed_ || connection_->lost()) {
            return -1;
        }
        const bool damaged = !damageArea_.empty();
        int64_t paintWaitUs = 0;
        if (firstPaintDeadline_ > now) {
            paintWaitUs = lastDamageUs_ == 0 ? firstPaintDeadline_ - now
                                             : std::min(firstPaintDeadline_ - now,
                                                        lastDamageUs_ + kFirstPaintQuietUs - now);
        }
        const bool awaitingPaint = paintWaitUs > 0;
        if (!awaitingPaint) {
            firstPaintDeadline_ = 0;
        }
        // Without XDamage every poll is a new frame.
        if (pixmap_ && !needName_ && !awaitingPaint && (needFullFrame_ || damaged || !damage_)) {
            break;
        }
        const int64_t remaining = deadline - clock.nowUs();
        if (remaining <= 0) {
            return 0;
        }
        int64_t waitUs = remaining;
        if (awaitingPaint) {
            waitUs = std::min(waitUs, paintWaitUs);
        }
        if (needName_) {
            waitUs = std::min(waitUs, kNameRetryUs);
        }
        pollfd p{ConnectionNumber(connection_->display()), POLLIN, 0};
        poll(&p, 1, int(std::max<int64_t>(1, waitUs / 1000)));
    }
    // Whole rows, starting and ending on even rows, so that the 4:2:0
    // conversion of the band stands on its own.
    int32_t top = 0;
    int32_t bottom = contentHeight_;
    const bool partial = !needFullFrame_ && damage_ && image_.shared();
    if (partial) {
        top = damageArea_.top() & ~1;
        bottom = std::min(contentHeight_, (damageArea_.bottom() + 1) & ~1);
    }
    const int32_t left = damageArea_.left();
    const int32_t right = damageArea_.right();
    needFullFrame_ = false;
    damageArea_.clear();
    // The pixmap holds the border too; the picture starts inside it.
    if (!image_.fetch(pixmap_, border_, border_, top, bottom) || connection_->lost()) {
        needFullFrame_ = true;
        return -1;
    }
    *out = CapturedFrame{};
    out->pixels = image_.pixels();
    out->width = contentWidth_;
    out->height = contentHeight_;
    out->stride = image_.stride();
    out->captureTime = clock.nowUs();
    if (partial) {
        out->changedLeft = left;
        out->changedTop = top;
        out->changedRight = right;
        out->changedBottom = bottom;
    }
    return 1;
}

bool X11WindowCapture::cursorPosition(int32_t* x, int32_t* y) {
    if (!connection_ || connection_->lost()) {
        return false;
    }
    int rootX = 0;
    int rootY = 0;
    if (!connection_->pointerOnRoot(&rootX, &rootY)) {
        return false;
    }
    *x = rootX - primaryRootX_;
    *y = rootY - primaryRootY_;
    return true;
}

}  // namespace qvhc
