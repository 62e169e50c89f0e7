#include "portal/frame_diff.h"

#include <algorithm>
#include <cstring>

namespace qvhc {

namespace {

// The first and one past the last differing pixel of a row known to differ.
void differingColumns(const uint32_t* a, const uint32_t* b, int32_t width, int32_t* first,
                      int32_t* last) {
    int32_t left = 0;
    while (left < width && a[left] == b[left]) {
        ++left;
    }
    int32_t right = width;
    while (right > left && a[right - 1] == b[right - 1]) {
        --right;
    }
    *first = left;
    *last = right;
}

}  // namespace

bool copyChangedRows(const uint8_t* fresh, uint8_t* kept, int32_t width, int32_t height,
                     int32_t stride, CapturedFrame* out) {
    const size_t rowBytes = size_t(width) * 4;
    int32_t top = height;
    int32_t bottom = 0;
    int32_t left = width;
    int32_t right = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = fresh + size_t(y) * stride;
        uint8_t* to = kept + size_t(y) * stride;
        if (std::memcmp(from, to, rowBytes) == 0) {
            continue;
        }
        int32_t first = 0;
        int32_t last = 0;
        differingColumns(reinterpret_cast<const uint32_t*>(from),
                         reinterpret_cast<const uint32_t*>(to), width, &first, &last);
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y + 1;
        std::memcpy(to, from, rowBytes);
    }
    if (bottom == 0) {
        return false;
    }
    out->changedLeft = left;
    out->changedRight = right;
    out->changedTop = top & ~1;
    out->changedBottom = std::min(height, (bottom + 1) & ~1);
    return true;
}

}  // namespace qvhc
