#include "linux/uinput_touch.h"

#include <linux/input.h>

#include <algorithm>

namespace qvhc {

namespace {

constexpr int32_t kMaxTrackingId = 0xFFFF;

}  // namespace

std::unique_ptr<UinputTouch> UinputTouch::create(int32_t screenWidth, int32_t screenHeight) {
    const int32_t maxX = std::max(screenWidth - 1, 0);
    const int32_t maxY = std::max(screenHeight - 1, 0);
    UinputDevice::Setup setup;
    setup.name = "Quorlaven touch screen";
    setup.keys = {BTN_TOUCH};
    // The single-touch axes make the device a touch screen to the server;
    // only the multitouch ones carry the fingers.
    setup.axes = {{ABS_X, 0, maxX},
                  {ABS_Y, 0, maxY},
                  {ABS_MT_SLOT, 0, kSlots - 1},
                  {ABS_MT_TRACKING_ID, 0, kMaxTrackingId},
                  {ABS_MT_POSITION_X, 0, maxX},
                  {ABS_MT_POSITION_Y, 0, maxY},
                  {ABS_MT_TOUCH_MAJOR, 0, 255}};
    setup.properties = {INPUT_PROP_DIRECT};
    auto device = UinputDevice::create(setup);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<UinputTouch>(std::move(device), screenWidth, screenHeight);
}

int32_t UinputTouch::slotOf(std::optional<int32_t> id) const {
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    return it == ids_.end() ? -1 : int32_t(it - ids_.begin());
}

bool UinputTouch::touching() const {
    return std::any_of(ids_.begin(), ids_.end(), [](const auto& id) { return id.has_value(); });
}

void UinputTouch::position(int32_t x, int32_t y) {
    device_->add(EV_ABS, ABS_MT_POSITION_X, std::clamp(x, 0, std::max(width_ - 1, 0)));
    device_->add(EV_ABS, ABS_MT_POSITION_Y, std::clamp(y, 0, std::max(height_ - 1, 0)));
}

bool UinputTouch::touch(const TouchContact* contacts, int32_t count) {
    const bool wasTouching = touching();
    for (int32_t i = 0; i < count; ++i) {
        const TouchContact& c = contacts[i];
        int32_t slot = slotOf(c.id);
        if (c.phase == 0 && slot < 0) {
            slot = slotOf(std::nullopt);
            if (slot < 0) {
                continue;
            }
            ids_[size_t(slot)] = c.id;
            device_->add(EV_ABS, ABS_MT_SLOT, slot);
            device_->add(EV_ABS, ABS_MT_TRACKING_ID, nextTrackingId_);
            nextTrackingId_ = (nextTrackingId_ + 1) & kMaxTrackingId;
            position(c.x, c.y);
            device_->add(EV_ABS, ABS_MT_TOUCH_MAJOR, kContactSize);
            continue;
        }
        // Moves and lifts of a finger that never got a slot go nowhere.
        if (slot < 0) {
            continue;
        }
        device_->add(EV_ABS, ABS_MT_SLOT, slot);
        // A repeated down moves the finger, like a move.
        if (c.phase == 0 || c.phase == 1 || c.phase == 2) {
            position(c.x, c.y);
        }
        // A lift lands where the sender says; a cancel keeps the last place.
        if (c.phase != 0 && c.phase != 1) {
            device_->add(EV_ABS, ABS_MT_TRACKING_ID, -1);
            ids_[size_t(slot)].reset();
        }
    }
    if (touching() != wasTouching) {
        device_->add(EV_KEY, BTN_TOUCH, wasTouching ? 0 : 1);
    }
    return device_->send();
}

}  // namespace qvhc
