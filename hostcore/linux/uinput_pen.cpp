#include "linux/uinput_pen.h"

#include <linux/input.h>

#include <algorithm>
#include <cmath>

namespace qvhc {

namespace {

int32_t pressureValue(double pressure) {
    // Senders without a pressure sensor still draw, at half strength; NaN is
    // no pressure either.
    if (!(pressure >= 0)) {
        return UinputPen::kMaxPressure / 2;
    }
    return int32_t(std::trunc(std::min(pressure, 1.0) * UinputPen::kMaxPressure));
}

}  // namespace

std::unique_ptr<UinputPen> UinputPen::create(int32_t screenWidth, int32_t screenHeight) {
    UinputDevice::Setup setup;
    setup.name = "Quorlaven pen";
    setup.keys = {BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH};
    setup.axes = {{ABS_X, 0, std::max(screenWidth - 1, 0)},
                  {ABS_Y, 0, std::max(screenHeight - 1, 0)},
                  {ABS_PRESSURE, 0, kMaxPressure},
                  {ABS_TILT_X, -kMaxTilt, kMaxTilt},
                  {ABS_TILT_Y, -kMaxTilt, kMaxTilt}};
    setup.properties = {INPUT_PROP_DIRECT};
    auto device = UinputDevice::create(setup);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<UinputPen>(std::move(device), screenWidth, screenHeight);
}

bool UinputPen::pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX,
                    int32_t tiltY, bool eraser) {
    const bool inRange = phase >= 0 && phase <= 3;
    const bool inContact = phase == 0 || (phase == 1 && inContact_);
    const uint16_t tool = inRange ? (eraser ? BTN_TOOL_RUBBER : BTN_TOOL_PEN) : 0;
    bool ok = true;
    // Turning the pen round takes the other end out of range first: one
    // frame with both tools in range means neither to the server.
    if (tool_ != 0 && tool != 0 && tool != tool_) {
        if (inContact_) {
            device_->add(EV_ABS, ABS_PRESSURE, 0);
            device_->add(EV_KEY, BTN_TOUCH, 0);
        }
        device_->add(EV_KEY, tool_, 0);
        ok = device_->send();
        inContact_ = false;
        tool_ = 0;
    }
    device_->add(EV_ABS, ABS_X, std::clamp(x, 0, std::max(width_ - 1, 0)));
    device_->add(EV_ABS, ABS_Y, std::clamp(y, 0, std::max(height_ - 1, 0)));
    device_->add(EV_ABS, ABS_PRESSURE, inContact ? pressureValue(pressure) : 0);
    device_->add(EV_ABS, ABS_TILT_X, std::clamp(tiltX, -kMaxTilt, kMaxTilt));
    device_->add(EV_ABS, ABS_TILT_Y, std::clamp(tiltY, -kMaxTilt, kMaxTilt));
    // The tool comes into range before the tip touches and leaves after it lifts.
    if (tool != 0 && tool_ == 0) {
        device_->add(EV_KEY, tool, 1);
    }
    if (inContact != inContact_) {
        device_->add(EV_KEY, BTN_TOUCH, inContact ? 1 : 0);
    }
    if (tool == 0 && tool_ != 0) {
        device_->add(EV_KEY, tool_, 0);
    }
    tool_ = tool;
    inContact_ = inContact;
    return device_->send() && ok;
}

}  // namespace qvhc
