#include "portal/portal_input.h"

#include <linux/input-event-codes.h>

#include <algorithm>

#include "capture_geometry.h"

namespace qvhc {

bool PortalInput::streamPoint(int32_t x, int32_t y, int32_t width, int32_t height, StreamPoint* out,
                              decltype(&centreMapped) mapping) {
    const DisplayInfo area = CaptureGeometry::get();
    if (area.width <= 0 || area.height <= 0 || width <= 0 || height <= 0) {
        return false;
    }
    const ScreenPoint p = mapping(x, y, width, height, area);
    for (const PortalStream& s : session_.streams()) {
        const DisplayInfo& a = s.area;
        if (p.x >= a.x && p.y >= a.y && p.x < a.x + a.width && p.y < a.y + a.height) {
            *out = {s.node, double(p.x - a.x), double(p.y - a.y)};
            return true;
        }
    }
    return false;
}

void PortalInput::pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) {
    StreamPoint p;
    if (!streamPoint(x, y, width, height, &p)) {
        return;
    }
    session_.pointerMotionAbsolute(p.node, p.x, p.y);
    const int32_t changed = buttons ^ previousButtons_;
    const int32_t pressed = buttons & ~previousButtons_;
    for (const EvdevButton& b : kEvdevButtons) {
        if (changed & b.bit) {
            session_.pointerButton(int32_t(b.code), (buttons & b.bit) != 0);
        }
    }
    if (pressed & kWheelUpPulse) {
        wheel(0, -1);
    }
    if (pressed & kWheelDownPulse) {
        wheel(0, 1);
    }
    previousButtons_ = buttons;
}

void PortalInput::wheel(uint32_t axis, int64_t clicks) {
    if (clicks != 0) {
        session_.pointerAxisDiscrete(
            axis, int32_t(std::clamp<int64_t>(clicks, -kMaxWheelClicks, kMaxWheelClicks)));
    }
}

void PortalInput::scroll(int32_t dx, int32_t dy) {
    // Whole notches only: the desktop scrolls its own distance per notch, and
    // the rest waits for the next call, as on X11.
    const WheelNotches::Notches n = notches_.add(dx, dy);
    wheel(0, n.y);
    wheel(1, n.x);
}

void PortalInput::key(int32_t keyCode, bool down) {
    session_.keyboardKeysym(keyCode, down);
}

void PortalInput::pen(int32_t x, int32_t y, int32_t phase, double, int32_t, int32_t, bool,
                      int32_t width, int32_t height) {
    pointer(x, y, pen_.buttons(phase, previousButtons_), width, height);
}

bool PortalInput::touch(const TouchContact* contacts, int32_t count, int32_t width,
                        int32_t height) {
    if (!session_.touchGranted()) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const TouchContact& c = contacts[i];
        auto slot = touchSlots_.find(c.id);
        if (c.phase == 0 && slot == touchSlots_.end()) {
            uint32_t free = 0;
            for (const auto& [id, used] : touchSlots_) {
                free = std::max(free, used + 1);
            }
            StreamPoint p;
            if (touchSlots_.size() >= 10 || !streamPoint(c.x, c.y, width, height, &p)) {
                continue;
            }
            touchSlots_[c.id] = free;
            session_.touchDown(p.node, free, p.x, p.y);
        } else if (c.phase == 1 && slot != touchSlots_.end()) {
            StreamPoint p;
            if (streamPoint(c.x, c.y, width, height, &p)) {
                session_.touchMotion(p.node, slot->second, p.x, p.y);
            }
        } else if (c.phase != 0 && c.phase != 1 && slot != touchSlots_.end()) {
            session_.touchUp(slot->second);
            touchSlots_.erase(slot);
        }
    }
    return true;
}

}  // namespace qvhc
