#pragma once

// What the capture benchmarks paint, shared by the X painter and the encoder
// benchmark so that both see the same pictures: the desktop, character cells
// of text, and the terminal of the typing workload.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qv::bench {

inline void desktop(uint32_t* p, int w, int h) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p[size_t(y) * size_t(w) + size_t(x)] =
                0xFF000000u | uint32_t((x / 8) & 0xFF) << 16 | uint32_t((y / 8) & 0xFF) << 8 | 0x60;
        }
    }
}

// A glyph-like pattern of a character cell: a 6x10 block of pixels, set or
// not by the character's hash, in an 8x16 cell, so the picture has the
// edges of text.
constexpr int kCellW = 8;
constexpr int kCellH = 16;

inline bool glyphPixel(uint32_t ch, int x, int y) {
    if (x < 1 || x > 6 || y < 3 || y > 12 || ch % 7 == 0) {
        return false;  // margins, and every seventh character a space
    }
    uint64_t bits = (ch + 1) * 0x9E3779B97F4A7C15ull;
    bits ^= bits >> 29;
    return (bits >> ((y - 3) * 6 + (x - 1))) & 1;
}

inline void drawCell(uint32_t* p, int stride, int left, int top, uint32_t ch, uint32_t ink,
                     uint32_t paper) {
    for (int y = 0; y < kCellH; ++y) {
        for (int x = 0; x < kCellW; ++x) {
            p[size_t(top + y) * size_t(stride) + size_t(left + x)] =
                glyphPixel(ch, x, y) ? ink : paper;
        }
    }
}

inline void fillRect(uint32_t* p, int stride, int left, int top, int w, int h, uint32_t colour) {
    for (int y = top; y < top + h; ++y) {
        std::fill_n(p + size_t(y) * size_t(stride) + size_t(left), size_t(w), colour);
    }
}

// The terminal of the typing workload: 100 columns by 37 rows of cells on a
// dark background.
struct Terminal {
    static constexpr int kX = 200, kY = 150, kColumns = 100, kRows = 37;
    static constexpr uint32_t kPaper = 0xFF1E1E1Eu, kInk = 0xFFD0D0D0u;

    static void clear(uint32_t* p, int stride) {
        fillRect(p, stride, kX, kY, kColumns * kCellW, kRows * kCellH, kPaper);
    }
    // Frame n: two characters where the caret was, then the caret after
    // them, shown for half a second and hidden for the next. `painted` gets
    // the top left corner of each cell painted.
    template <typename Painted>
    static void type(uint32_t* p, int stride, uint32_t n, Painted&& painted) {
        const uint32_t at = (n * 2) % uint32_t(kColumns * kRows);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t cell = (at + i) % uint32_t(kColumns * kRows);
            const int left = kX + int(cell % kColumns) * kCellW;
            const int top = kY + int(cell / kColumns) * kCellH;
            if (i < 2) {
                drawCell(p, stride, left, top, n * 2 + i, kInk, kPaper);
            } else {
                fillRect(p, stride, left, top, kCellW, kCellH, (n / 30) % 2 ? kPaper : kInk);
            }
            painted(left, top);
        }
    }
};

}  // namespace qv::bench
