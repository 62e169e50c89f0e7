/*
 * Gives copyChangedRows two small pictures that differ in chosen pixels, then checks its return
 * value, the updated older picture and the rectangle it reports.
 */
#include "portal/frame_diff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Rect {
    int32_t left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};

// Used by gtest in failure messages. The x range comes first, unlike the field order: {5, 2, 6, 4}
// prints as [5,6)x[2,4).
std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << "[" << r.left << "," << r.right << ")x[" << r.top << "," << r.bottom << ")";
}

}  // namespace

// The picture kept from before must become the fresh one exactly, and the
// changed rectangle must cover every changed pixel, rows on even bounds.
TEST(FrameDiff, CopiesOnlyChangedRowsAndNamesTheirRectangle) {
    constexpr int32_t w = 16;
    constexpr int32_t h = 9;  // odd: the last band ends at the picture's edge
    // 72 bytes, 8 more than the pixels need, so code that assumes rows lie w * 4 bytes apart fails
    // here.
    constexpr int32_t stride = w * 4 + 8;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> pixels;  // (x, y) changed
        bool changed;
        // Right and bottom are exclusive. Rows widen to pairs but columns stay exact: (2, 1) and
        // (12, 6) give x 2 to 13 and y 0 to 8. Row 8 would widen to 10, but is cut off at 9.
        Rect want;
    } cases[] = {
        {"nothing", {}, false, {}},
        {"one pixel on an odd row", {{5, 3}}, true, {5, 2, 6, 4}},
        {"one pixel on an even row", {{0, 4}}, true, {0, 4, 1, 6}},
        {"the last row", {{15, 8}}, true, {15, 8, 16, 9}},
        {"two far apart", {{2, 1}, {12, 6}}, true, {2, 0, 13, 8}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> kept(size_t(stride) * h, 0x11);
        std::vector<uint8_t> fresh = kept;
        for (auto [x, y] : c.pixels) {
            // Alters one byte of the pixel's four, so a change in a single channel has to be
            // noticed.
            fresh[size_t(y) * stride + x * 4 + 1] = 0x99;
        }
        qvhc::CapturedFrame out;
        EXPECT_EQ(qvhc::copyChangedRows(fresh.data(), kept.data(), w, h, stride, &out), c.changed)
            << c.name;
        for (int32_t y = 0; y < h; ++y) {
            // Compares w * 4 bytes and leaves out the padding, which is not part of the picture.
            EXPECT_EQ(std::memcmp(kept.data() + size_t(y) * stride,
                                  fresh.data() + size_t(y) * stride, w * 4),
                      0)
                << c.name << ": row " << y << " differs after the copy";
        }
        if (c.changed) {
            EXPECT_EQ((Rect{out.changedLeft, out.changedTop, out.changedRight, out.changedBottom}),
                      c.want)
                << c.name;
        }
    }
}
