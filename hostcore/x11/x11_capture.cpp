#include "x11/x11_capture.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#undef CursorShape

#include <algorithm>

#include "capture_geometry.h"
#include "clock.h"

namespace qvhc {

namespace {

// The capture hands BGRA pixels on: a 32-bit little-endian TrueColor visual
// with red in bits 16-23 is exactly that layout.
bool isBgraVisual(const Visual* v, int depth) {
    return (depth == 24 || depth == 32) && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 &&
           v->blue_mask == 0xFF;
}

}  // namespace

X11Capture::~X11Capture() {
    release();
}

std::vector<DisplayInfo> X11Capture::displays() {
    std::vector<DisplayInfo> list;
    auto connection = x11::Connection::open();
    if (!connection) {
        return list;
    }
    for (const auto& m : x11::monitors(connection->display())) {
        list.push_back(m.info);
    }
    return list;
}

void X11Capture::release() {
    const bool alive = connection_ && !connection_->lost();
    // The segment is let go while the connection that attached it is open.
    image_.release(alive);
    if (alive && damage_) {
        XDamageDestroy(connection_->display(), damage_);
        XSync(connection_->display(), False);
    }
    damage_ = 0;
    connection_.reset();
}

bool X11Capture::open() {
    release();
    connection_ = x11::Connection::open();
    if (!connection_) {
        return false;
    }
    Display* d = connection_->display();
    const int screen = DefaultScreen(d);
    if (!isBgraVisual(DefaultVisual(d, screen), DefaultDepth(d, screen))) {
        release();
        return false;
    }
    const std::vector<x11::Monitor> list = x11::monitors(d);
    auto chosen = std::find_if(list.begin(), list.end(),
                               [this](const x11::Monitor& m) { return m.info.id == requestedId_; });
    if (chosen == list.end()) {
        chosen = std::find_if(list.begin(), list.end(),
                              [](const x11::Monitor& m) { return m.info.primary; });
    }
    monitor_ = *chosen;
    primaryRootX_ = monitor_.rootX - monitor_.info.x;
    primaryRootY_ = monitor_.rootY - monitor_.info.y;
    if (monitor_.info.width <= 0 || monitor_.info.height <= 0) {
        release();
        return false;
    }

    if (!image_.create(d, DefaultVisual(d, screen), DefaultDepth(d, screen), monitor_.info.width,
                       monitor_.info.height)) {
        release();
        return false;
    }

    int errorBase = 0;
    if (XDamageQueryExtension(d, &damageEventBase_, &errorBase)) {
        damage_ = XDamageCreate(d, connection_->root(), XDamageReportNonEmpty);
    }
    haveFixes_ = XFixesQueryExtension(d, &fixesEventBase_, &errorBase);
    if (haveFixes_) {
        XFixesSelectCursorInput(d, connection_->root(), XFixesDisplayCursorNotifyMask);
    }
    haveRandr_ = XRRQueryExtension(d, &randrEventBase_, &errorBase);
    if (haveRandr_) {
        XRRSelectInput(d, connection_->root(), RRScreenChangeNotifyMask);
    }
    XSync(d, False);
    needFullFrame_ = true;
    damageArea_.clear();
    modeChanged_ = false;
    shapePending_ = haveFixes_;
    CaptureGeometry::set(monitor_.info);
    return !connection_->lost();
}

bool X11Capture::drainEvents() {
    Display* d = connection_->display();
    bool sawDamage = false;
    while (!connection_->lost() && XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (damage_ && e.type == damageEventBase_ + XDamageNotify) {
            sawDamage = true;
        } else if (haveFixes_ && e.type == fixesEventBase_ + XFixesCursorNotify) {
            shapePending_ = true;
        } else if (haveRandr_ && e.type == randrEventBase_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&e);
            modeChanged_ = true;
        }
    }
    if (sawDamage && !connection_->lost()) {
        // Take the accumulated damage and keep what touches the captured monitor.
        damageArea_.take(d, damage_, monitor_.rootX, monitor_.rootY, monitor_.info.width,
                         monitor_.info.height);
    }
    return !connection_->lost() && !modeChanged_;
}

bool X11Capture::grab(int32_t top, int32_t bottom) {
    return image_.fetch(connection_->root(), monitor_.rootX, monitor_.rootY, top, bottom) &&
           !connection_->lost();
}

int32_t X11Capture::acquire(int32_t timeoutMs, CapturedFrame* out) {
    if (!connection_ || !out) {
        return -1;
    }
    Clock& clock = SystemClock::instance();
    const int64_t deadline = clock.nowUs() + int64_t(std::max(timeoutMs, 0)) * 1000;
    for (;;) {
        if (!drainEvents()) {
            return -1;
        }
        // Without XDamage every poll is a new frame.
        if (needFullFrame_ || !damageArea_.empty() || !damage_) {
            break;
        }
        const int64_t remaining = deadline - clock.nowUs();
        if (remaining <= 0) {
            return 0;
        }
        pollfd p{ConnectionNumber(connection_->display()), POLLIN, 0};
        poll(&p, 1, int(std::max<int64_t>(1, remaining / 1000)));
    }
    // Whole rows, starting and ending on even rows, so that the 4:2:0
    // conversion of the band stands on its own.
    int32_t top = 0;
    int32_t bottom = monitor_.info.height;
    const bool partial = !needFullFrame_ && damage_ && image_.shared();
    if (partial) {
        top = damageArea_.top() & ~1;
        bottom = std::min(monitor_.info.height, (damageArea_.bottom() + 1) & ~1);
    }
    const int32_t left = damageArea_.left();
    const int32_t right = damageArea_.right();
    needFullFrame_ = false;
    damageArea_.clear();
    if (!grab(top, bottom)) {
        needFullFrame_ = true;
        return -1;
    }
    *out = CapturedFrame{};
    out->pixels = image_.pixels();
    out->width = monitor_.info.width;
    out->height = monitor_.info.height;
    out->stride = image_.stride();
    out->captureTime = clock.nowUs();
    if (partial) {
        // Whole rows were fetched; the rest of each row is unchanged.
        out->changedLeft = left;
        out->changedTop = top;
        out->changedRight = right;
        out->changedBottom = bottom;
    }
    return 1;
}

bool X11Capture::cursorShape(CursorShape* out) {
    if (!connection_ || connection_->lost() || !shapePending_ || !out) {
        return false;
    }
    shapePending_ = false;
    XFixesCursorImage* image = XFixesGetCursorImage(connection_->display());
    if (!image) {
        return false;
    }
    out->width = image->width;
    out->height = image->height;
    out->hotspotX = image->xhot;
    out->hotspotY = image->yhot;
    out->pixels.resize(size_t(image->width) * size_t(image->height) * 4);
    for (size_t i = 0; i < size_t(image->width) * size_t(image->height); ++i) {
        // Each pixel is premultiplied ARGB in the low 32 bits of a long;
        // clients expect straight alpha.
        const uint32_t p = uint32_t(image->pixels[i]);
        const uint32_t a = p >> 24;
        auto straight = [a](uint32_t c) -> uint8_t {
            if (a == 0) {
                return 0;
            }
            return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
        };
        uint8_t* o = &out->pixels[i * 4];
        o[0] = straight((p >> 16) & 0xFF);
        o[1] = straight((p >> 8) & 0xFF);
        o[2] = straight(p & 0xFF);
        o[3] = uint8_t(a);
    }
    XFree(image);
    return true;
}

bool X11Capture::cursorPosition(int32_t* x, int32_t* y) {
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
