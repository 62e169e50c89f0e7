#pragma once

#include <linux/input-event-codes.h>

#include <cstdint>

#include "capture.h"

namespace qvhc {

// Bits of the pointer's buttons argument.
enum PointerButton : int32_t {
    kButtonLeft = 1 << 0,
    kButtonMiddle = 1 << 1,
    kButtonRight = 1 << 2,
    kWheelUpPulse = 1 << 3,
    kWheelDownPulse = 1 << 4,
};

// The evdev code of each button bit, for injectors that speak evdev.
struct EvdevButton {
    int32_t bit;
    uint32_t code;
};
inline constexpr EvdevButton kEvdevButtons[] = {
    {kButtonLeft, BTN_LEFT}, {kButtonMiddle, BTN_MIDDLE}, {kButtonRight, BTN_RIGHT}};

// A pen driven as a pointer where there is no tablet device: the left
// button is held from the pen's down until it is lifted or leaves.
class PenAsPointer {
public:
    // The pointer's buttons for a pen call of phase (as Input::pen), given
    // the buttons held before it.
    int32_t buttons(int32_t phase, int32_t previousButtons) {
        inContact_ = phase == 0 || (phase == 1 && inContact_);
        return inContact_ ? previousButtons | kButtonLeft : previousButtons & ~kButtonLeft;
    }
    void reset() { inContact_ = false; }

private:
    bool inContact_ = false;
};

// One finger of a touch call; phase 0 down, 1 move, 2 up, anything else cancel.
struct TouchContact {
    int32_t id = 0;
    int32_t phase = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// Injects a remote device's input into the desktop. Positions arrive in the
// sender's picture (x, y inside width x height) and are mapped onto the
// captured area. The order of the virtual operations is fixed: the
// lock-screen helper shares these classes.
class Input {
public:
    virtual ~Input() = default;
    virtual void pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) = 0;
    // One unit is 3/120 of a wheel notch; positive dy scrolls the content down.
    virtual void scroll(int32_t dx, int32_t dy) = 0;
    // keyCode is an X11 keysym.
    virtual void key(int32_t keyCode, bool down) = 0;
    // Phase 0 down, 1 move, 2 up (still in range), 3 hover, anything else out
    // of range; pressure is negative when the sender has none.
    virtual void pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX,
                     int32_t tiltY, bool eraser, int32_t width, int32_t height) = 0;
    virtual bool touch(const TouchContact* contacts, int32_t count, int32_t width,
                       int32_t height) = 0;
    virtual bool touchAvailable() = 0;
};

// Turns scroll units (3/120 of a wheel notch each) into whole notches; the
// rest waits for the next call, so slow scrolling still adds up.
class WheelNotches {
public:
    struct Notches {
        int64_t x = 0;
        int64_t y = 0;
    };
    Notches add(int32_t dx, int32_t dy);
    void reset() { restX_ = restY_ = 0; }

    static constexpr int64_t kUnitsPerNotch = 40;

private:
    int64_t restX_ = 0;
    int64_t restY_ = 0;
};

struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// The pixel under the centre of picture pixel (x, y) of a width x height
// picture laid over area (virtual-screen coordinates). width and height must
// be positive.
ScreenPoint centreMapped(int32_t x, int32_t y, int32_t width, int32_t height,
                         const DisplayInfo& area);

// The pixel under the corner of picture pixel (x, y): a pen's position is a
// point, not a pixel. width and height must be positive.
ScreenPoint penMapped(int32_t x, int32_t y, int32_t width, int32_t height, const DisplayInfo& area);

}  // namespace qvhc
