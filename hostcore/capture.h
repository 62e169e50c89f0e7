#pragma once

#include <cstdint>
#include <vector>

namespace qvhc {

// One captured picture. Exactly one pixel form is filled; the pointers refer
// to memory owned by the source and stay valid until its next acquire().
struct CapturedFrame {
    const uint8_t* pixels = nullptr;  // 32-bit BGRA
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    const uint8_t* luma = nullptr;  // NV12, already at the encoder's size
    const uint8_t* chroma = nullptr;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
    int64_t captureTime = 0;  // microseconds since 1970-01-01 UTC
    // The rectangle [changedLeft, changedRight) x [changedTop, changedBottom)
    // of the CPU pixels holds everything that differs from the source's
    // previous frame; the rest of the buffer still holds that frame.
    // changedBottom < 0: treat everything as new; changedRight < 0: all
    // columns of the changed rows.
    int32_t changedLeft = 0;
    int32_t changedTop = 0;
    int32_t changedRight = -1;
    int32_t changedBottom = -1;
};

// Widens b's changed rectangle to also cover a's (frame b following frame a,
// with a never encoded).
inline void mergeChanged(const CapturedFrame& a, CapturedFrame& b) {
    if (a.changedBottom < 0 || b.changedBottom < 0) {
        b.changedTop = 0;
        b.changedBottom = -1;
        return;
    }
    if (a.changedBottom <= a.changedTop) {
        return;
    }
    if (b.changedBottom <= b.changedTop) {
        b.changedLeft = a.changedLeft;
        b.changedTop = a.changedTop;
        b.changedRight = a.changedRight;
        b.changedBottom = a.changedBottom;
        return;
    }
    b.changedTop = a.changedTop < b.changedTop ? a.changedTop : b.changedTop;
    b.changedBottom = a.changedBottom > b.changedBottom ? a.changedBottom : b.changedBottom;
    if (a.changedRight < 0 || b.changedRight < 0) {
        b.changedLeft = 0;
        b.changedRight = -1;
        return;
    }
    b.changedLeft = a.changedLeft < b.changedLeft ? a.changedLeft : b.changedLeft;
    b.changedRight = a.changedRight > b.changedRight ? a.changedRight : b.changedRight;
}

// A cursor image in R, G, B, A byte order, rows top to bottom.
struct CursorShape {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
    std::vector<uint8_t> pixels;
};

struct DisplayInfo {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool primary = false;
};

// A capture source driven by the session worker. The order of the virtual
// operations is fixed: the lock-screen helper shares these classes.
class Capture {
public:
    virtual ~Capture() = default;
    virtual bool open() = 0;
    virtual int32_t width() = 0;
    virtual int32_t height() = 0;
    // 1 new frame in out, 0 nothing new within the timeout, negative = source lost.
    virtual int32_t acquire(int32_t timeoutMs, CapturedFrame* out) = 0;
    // True when a new cursor image was copied into out.
    virtual bool cursorShape(CursorShape* out) {
        (void)out;
        return false;
    }
    // Cursor position in virtual-screen coordinates. The base has no display
    // connection of its own to ask, so it reports no position.
    virtual bool cursorPosition(int32_t* x, int32_t* y) {
        (void)x;
        (void)y;
        return false;
    }
    virtual bool isClosed() { return false; }
    virtual bool enableGpuConvert(int32_t width, int32_t height) {
        (void)width;
        (void)height;
        return false;
    }
};

}  // namespace qvhc
