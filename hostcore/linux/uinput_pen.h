#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "linux/uinput_device.h"

namespace qvhc {

// A pen tablet laid over the whole screen: one axis unit is one pixel, so the
// display server puts the pen where the position says.
class UinputPen {
public:
    static constexpr int32_t kMaxPressure = 1024;
    static constexpr int32_t kMaxTilt = 90;

    // Null when no uinput device can be created.
    static std::unique_ptr<UinputPen> create(int32_t screenWidth, int32_t screenHeight);
    UinputPen(std::unique_ptr<UinputDevice> device, int32_t screenWidth, int32_t screenHeight)
        : device_(std::move(device)), width_(screenWidth), height_(screenHeight) {}

    // x, y in screen pixels; phase 0 down, 1 move, 2 up (still in range),
    // 3 hover, anything else out of range; a negative pressure means the
    // sender has none. False when the device refused the events.
    bool pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX, int32_t tiltY,
             bool eraser);

private:
    std::unique_ptr<UinputDevice> device_;
    int32_t width_;
    int32_t height_;
    bool inContact_ = false;
    // BTN_TOOL_PEN or BTN_TOOL_RUBBER while in range, 0 out of it.
    uint16_t tool_ = 0;
};

}  // namespace qvhc
