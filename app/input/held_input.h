#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/input/input_messages.h"

namespace qv {

// What one viewer holds down on the PC: keys, pointer buttons, the pen in
// contact and touch contacts. A viewer whose connection drops, or that stops
// watching (its later releases are then dropped), never lets go by itself,
// so the host lets go for it; each part remembers the picture size it was
// sent for, since the picture may be gone by then.
class HeldInput {
public:
    struct Picture {
        int width = 0;
        int height = 0;
    };

    void pointer(const PointerEvent& event, Picture picture);
    void key(const KeyEvent& event);
    void pen(const PenEvent& event, Picture picture);
    void touch(const TouchEvent& event, Picture picture);

    bool empty() const;

    // The calls that let go of what this viewer holds and none of `others`
    // holds: another viewer's held Ctrl is the same key on the PC.
    struct Release {
        std::vector<std::uint32_t> keys;
        // The pointer where this viewer left it with only the buttons others hold.
        struct Buttons {
            PointerEvent event;
            Picture picture;
        };
        std::optional<Buttons> buttons;
        std::optional<PenEvent> penUp;
        Picture penPicture;
        // Cancels, as contacts in groups of four.
        std::vector<std::int32_t> touchCancels;
        Picture touchPicture;
    };
    Release release(const std::vector<const HeldInput*>& others) const;

private:
    static constexpr int kPressButtons = 0x7;  // left, middle, right; the wheel bits are pulses

    std::set<std::uint32_t> keys_;
    PointerEvent pointer_;
    Picture pointerPicture_;
    std::optional<PenEvent> penContact_;
    Picture penPicture_;
    struct Point {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    std::map<std::int32_t, Point> touches_;
    Picture touchPicture_;
};

}  // namespace qv
