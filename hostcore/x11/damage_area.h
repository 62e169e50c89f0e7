#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>

namespace qvhc {

// The box around everything XDamage reported since the last frame, in the
// captured area's own coordinates. Both the display and the window capture
// grab only the rows it covers.
class DamageArea {
public:
    // Takes what `damage` collected (which re-arms its notification) and
    // adds the part inside the area at (originX, originY) of that size.
    void take(Display* display, Damage damage, int32_t originX, int32_t originY, int32_t width,
              int32_t height);

    bool empty() const { return bottom_ <= top_; }
    int32_t left() const { return left_; }
    int32_t top() const { return top_; }
    int32_t right() const { return right_; }
    int32_t bottom() const { return bottom_; }
    void clear() { left_ = top_ = right_ = bottom_ = 0; }

private:
    void add(int32_t left, int32_t top, int32_t right, int32_t bottom);

    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t right_ = 0;
    int32_t bottom_ = 0;
};

}  // namespace qvhc
