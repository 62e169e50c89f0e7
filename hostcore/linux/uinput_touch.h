#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "input.h"
#include "linux/uinput_device.h"

namespace qvhc {

// A multitouch screen over the whole screen (one axis unit per pixel) with a
// slot for each of kSlots fingers. Fingers are known by the sender's contact
// id; a finger that finds every slot taken is dropped with all its moves.
class UinputTouch {
public:
    static constexpr int32_t kSlots = 10;
    // Each finger touches an 8x8 pixel area.
    static constexpr int32_t kContactSize = 8;

    // Null when no uinput device can be created.
    static std::unique_ptr<UinputTouch> create(int32_t screenWidth, int32_t screenHeight);
    UinputTouch(std::unique_ptr<UinputDevice> device, int32_t screenWidth, int32_t screenHeight)
        : device_(std::move(device)), width_(screenWidth), height_(screenHeight) {}

    // Positions in screen pixels; phase 0 down, 1 move, 2 up, anything else
    // cancel. All contacts go out as one frame. False when the device
    // refused the events.
    bool touch(const TouchContact* contacts, int32_t count);

private:
    // The slot held by id, or with no id the first free one; -1 when none.
    int32_t slotOf(std::optional<int32_t> id) const;
    bool touching() const;
    void position(int32_t x, int32_t y);

    std::unique_ptr<UinputDevice> device_;
    int32_t width_;
    int32_t height_;
    // The contact id holding each slot.
    std::array<std::optional<int32_t>, kSlots> ids_;
    // Every new finger gets a tracking id of its own, as hardware does.
    int32_t nextTrackingId_ = 0;
};

}  // namespace qvhc
