#include "x11/damage_area.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>

namespace qvhc {

void DamageArea::take(Display* display, Damage damage, int32_t originX, int32_t originY,
                      int32_t width, int32_t height) {
    XserverRegion region = XFixesCreateRegion(display, nullptr, 0);
    XDamageSubtract(display, damage, None, region);
    int count = 0;
    XRectangle* rects = XFixesFetchRegion(display, region, &count);
    for (int i = 0; i < count; ++i) {
        const XRectangle& r = rects[i];
        add(std::max(0, r.x - originX), std::max(0, r.y - originY),
            std::min(width, r.x + r.width - originX), std::min(height, r.y + r.height - originY));
    }
    if (rects) {
        XFree(rects);
    }
    XFixesDestroyRegion(display, region);
}

void DamageArea::add(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (right <= left || bottom <= top) {
        return;  // outside the captured area
    }
    if (empty()) {
        left_ = left;
        top_ = top;
        right_ = right;
        bottom_ = bottom;
        return;
    }
    left_ = std::min(left_, left);
    top_ = std::min(top_, top);
    right_ = std::max(right_, right);
    bottom_ = std::max(bottom_, bottom);
}

}  // namespace qvhc
