#pragma once

#include <cstdint>
#include <vector>

namespace qvtest {

// The picture a test window shows: gradients under a 32-pixel checkerboard,
// laid out in window coordinates so that any size shows the same pattern.
inline uint32_t windowPatternPixel(int x, int y, int seed) {
    const uint32_t r = uint32_t(x * 3 + seed * 50) & 0xFF;
    const uint32_t g = uint32_t(y * 3) & 0xFF;
    const uint32_t b = ((x / 32 + y / 32) % 2) ? 220 : 40;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The pattern as BGRA bytes, rows top to bottom.
inline std::vector<uint8_t> windowPattern(int width, int height, int seed) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = windowPatternPixel(x, y, seed);
            uint8_t* o = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
            o[0] = uint8_t(p);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p >> 16);
            o[3] = 0xFF;
        }
    }
    return out;
}

}  // namespace qvtest
