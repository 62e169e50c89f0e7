#include "input.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvhc {

namespace {

// Positions come from the network: a far-off one is pinned to the int32
// range instead of overflowing.
int32_t toInt(double v) {
    return int32_t(std::clamp(std::floor(v), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

}  // namespace

WheelNotches::Notches WheelNotches::add(int32_t dx, int32_t dy) {
    restX_ += dx;
    restY_ += dy;
    const Notches whole{restX_ / kUnitsPerNotch, restY_ / kUnitsPerNotch};
    restX_ -= whole.x * kUnitsPerNotch;
    restY_ -= whole.y * kUnitsPerNotch;
    return whole;
}

ScreenPoint centreMapped(int32_t x, int32_t y, int32_t width, int32_t height,
                         const DisplayInfo& area) {
    const double sx = (x + 0.5) * area.width / width + area.x;
    const double sy = (y + 0.5) * area.height / height + area.y;
    // Floor rather than truncation, so that an area left of or above the
    // primary display (negative origin) gets the same pixel as any other.
    return {toInt(sx), toInt(sy)};
}

ScreenPoint penMapped(int32_t x, int32_t y, int32_t width, int32_t height,
                      const DisplayInfo& area) {
    const double sx = double(area.width) * x / width + area.x;
    const double sy = double(area.height) * y / height + area.y;
    return {toInt(sx), toInt(sy)};
}

}  // namespace qvhc
