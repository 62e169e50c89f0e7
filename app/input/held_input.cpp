#include "app/input/held_input.h"

namespace qv {

namespace {

constexpr int kPenDown = 0;
constexpr int kPenMove = 1;
constexpr int kPenUp = 2;
constexpr std::int32_t kTouchCancel = 3;

}  // namespace

void HeldInput::pointer(const PointerEvent& event, Picture picture) {
    pointer_ = event;
    pointer_.buttons &= kPressButtons;
    pointerPicture_ = picture;
}

void HeldInput::key(const KeyEvent& event) {
    if (event.down)
        keys_.insert(event.keyCode);
    else
        keys_.erase(event.keyCode);
}

void HeldInput::pen(const PenEvent& event, Picture picture) {
    // The injector's rule: contact begins with a down and lasts through moves.
    if (event.phase == kPenDown || (event.phase == kPenMove && penContact_)) {
        penContact_ = event;
        penPicture_ = picture;
    } else {
        penContact_.reset();
    }
}

void HeldInput::touch(const TouchEvent& event, Picture picture) {
    const auto& c = event.contacts;
    for (std::size_t i = 0; i + 3 < c.size(); i += 4) {
        if (c[i + 1] == 0 || c[i + 1] == 1)
            touches_[c[i]] = Point{c[i + 2], c[i + 3]};
        else
            touches_.erase(c[i]);
    }
    touchPicture_ = picture;
}

bool HeldInput::empty() const {
    return keys_.empty() && (pointer_.buttons == 0) && !penContact_ && touches_.empty();
}

HeldInput::Release HeldInput::release(const std::vector<const HeldInput*>& others) const {
    Release out;
    int othersButtons = 0;
    bool othersPen = false;
    for (const HeldInput* other : others) {
        othersButtons |= other->pointer_.buttons;
        othersPen = othersPen || other->penContact_.has_value();
    }
    auto othersHoldKey = [&](std::uint32_t key) {
        for (const HeldInput* other : others) {
            if (other->keys_.contains(key))
                return true;
        }
        return false;
    };
    auto othersTouch = [&](std::int32_t id) {
        for (const HeldInput* other : others) {
            if (other->touches_.contains(id))
                return true;
        }
        return false;
    };

    for (std::uint32_t key : keys_) {
        if (!othersHoldKey(key))
            out.keys.push_back(key);
    }
    if (pointer_.buttons & ~othersButtons) {
        PointerEvent up = pointer_;
        up.buttons = othersButtons;
        out.buttons = Release::Buttons{up, pointerPicture_};
    }
    if (penContact_ && !othersPen) {
        PenEvent up = *penContact_;
        up.phase = kPenUp;
        out.penUp = up;
        out.penPicture = penPicture_;
    }
    for (const auto& [id, point] : touches_) {
        if (!othersTouch(id))
            out.touchCancels.insert(out.touchCancels.end(), {id, kTouchCancel, point.x, point.y});
    }
    out.touchPicture = touchPicture_;
    return out;
}

}  // namespace qv
