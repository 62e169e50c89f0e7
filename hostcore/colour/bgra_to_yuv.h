#pragma once

#include <cstdint>

namespace qvhc {

// A 4:2:0 picture to write into: three planes (I420), or a luma plane and one
// plane of interleaved U and V bytes (NV12, v == nullptr).
struct Yuv420Target {
    uint8_t* y = nullptr;
    int32_t yStride = 0;
    uint8_t* u = nullptr;
    int32_t uStride = 0;
    uint8_t* v = nullptr;
    int32_t vStride = 0;
};

// Converts the rectangle [left, right) x [top, bottom) of a width x height
// BGRA picture (alpha ignored) into the same place of a same-size 4:2:0
// target, as BT.709 limited-range YCbCr. The rectangle is widened to even
// edges, since every chroma sample covers a 2x2 block. Chroma is sampled the
// way swscale's point scaler samples it, so that both convert a picture to
// within one code value: the average of a pixel pair on one row of each row
// pair (the lower row, or the upper one when the height is odd). The last
// column of an odd width stands alone.
//
// The instruction set is chosen at run time for the CPU at hand.
void convertBgraToYuv420(const uint8_t* bgra, int32_t stride, int32_t width, int32_t height,
                         const Yuv420Target& target, int32_t left, int32_t top, int32_t right,
                         int32_t bottom);

// The name of the instruction set that convertBgraToYuv420 runs with ("AVX2", "SSE4", ...).
const char* bgraToYuvTarget();

}  // namespace qvhc
