#include "synthetic/synthetic_capture.h"

#include <chrono>
#include <thread>

#include <algorithm>

#include "capture_geometry.h"

namespace qvhc {

namespace {

// A triangle wave over 0..255: smooth everywhere, so the picture stays
// cheap to encode while every pixel still changes from frame to frame.
inline uint8_t tri(uint32_t v) {
    const uint32_t m = v & 511;
    return uint8_t(m < 256 ? m : 511 - m);
}

}  // namespace

SyntheticCapture::SyntheticCapture(Clock& clock, Options options)
    : clock_(clock), options_(options) {}

SyntheticCapture::~SyntheticCapture() {
    if (options_.closeDelayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.closeDelayMs));
    }
}

bool SyntheticCapture::open() {
    if (options_.width < 1 || options_.height < 1 || options_.fps < 1 || closed_) {
        return false;
    }
    pixels_.resize(size_t(options_.width) * size_t(options_.height) * 4);
    opened_ = true;
    shapePending_ = true;
    ++openCount_;
    nextFrameTime_ = clock_.nowUs();
    CaptureGeometry::set({0, 0, 0, options_.width, options_.height, true});
    return true;
}

int32_t SyntheticCapture::acquire(int32_t timeoutMs, CapturedFrame* out) {
    if (!opened_ || closed_ || !out) {
        return -1;
    }
    const bool eventDue = frameNumber_ >= uint32_t(options_.lossFrame);
    if (eventDue && options_.mode == Mode::Closed) {
        closed_ = true;
        return -1;
    }
    if (eventDue && options_.mode == Mode::Lost && !lossDone_) {
        lossDone_ = true;
        opened_ = false;
        return -1;
    }
    const int64_t timeoutUs = int64_t(std::max(timeoutMs, 0)) * 1000;
    if (options_.mode == Mode::Still && frameNumber_ > 0) {
        clock_.sleepUs(timeoutUs);
        return 0;
    }
    int64_t now = clock_.nowUs();
    if (now < nextFrameTime_) {
        clock_.sleepUs(std::min(nextFrameTime_ - now, timeoutUs));
        now = clock_.nowUs();
        if (now < nextFrameTime_) {
            return 0;
        }
    }
    const int64_t interval = 1'000'000 / options_.fps;
    // A consumer that fell behind gets the newest picture, not a burst of old ones.
    nextFrameTime_ = std::max(nextFrameTime_ + interval, now);
    render(frameNumber_++, options_.width, options_.height, options_.width * 4, pixels_.data());
    *out = CapturedFrame{};
    out->pixels = pixels_.data();
    out->width = options_.width;
    out->height = options_.height;
    out->stride = options_.width * 4;
    out->captureTime = now;
    return 1;
}

bool SyntheticCapture::cursorShape(CursorShape* out) {
    if (!shapePending_ || !out) {
        return false;
    }
    shapePending_ = false;
    // A 16x16 arrow-like wedge: opaque white with a black edge.
    out->width = 16;
    out->height = 16;
    out->hotspotX = 1;
    out->hotspotY = 1;
    out->pixels.assign(16 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x <= y; ++x) {
            uint8_t* p = &out->pixels[size_t(y * 16 + x) * 4];
            const uint8_t v = (x == 0 || x == y || y == 15) ? 0 : 255;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return true;
}

bool SyntheticCapture::cursorPosition(int32_t* x, int32_t* y) {
    if (!opened_ || options_.cursor == CursorMode::Hidden) {
        return false;
    }
    const int64_t step = clock_.nowUs() / 15000;
    if (options_.cursor == CursorMode::Outside) {
        *x = -1 - int32_t(step % 50);
        *y = int32_t(step % options_.height);
    } else {
        *x = int32_t((step * 7) % options_.width);
        *y = int32_t((step * 5) % options_.height);
    }
    return true;
}

void SyntheticCapture::render(uint32_t n, int32_t width, int32_t height, int32_t stride,
                              uint8_t* bgra) {
    const int32_t boxW = std::max(1, width / 4);
    const int32_t boxH = std::max(1, height / 4);
    const int32_t boxX = int32_t((n * 8) % uint32_t(std::max(1, width - boxW)));
    const int32_t boxY = int32_t((n * 4) % uint32_t(std::max(1, height - boxH)));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bgra + size_t(y) * size_t(stride);
        const uint8_t g = tri(uint32_t(y) + 2 * n);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            p[0] = tri(uint32_t(x) + 3 * n);
            p[1] = g;
            p[2] = tri(uint32_t(x + y) / 2 + n);
            p[3] = 255;
        }
        if (y >= boxY && y < boxY + boxH) {
            // A saturated red box: a wrong colour matrix shows most on it.
            for (int32_t x = boxX; x < boxX + boxW && x < width; ++x) {
                uint8_t* p = row + size_t(x) * 4;
                p[0] = 40;
                p[1] = 30;
                p[2] = 220;
            }
        }
    }
    if (width >= 128 && height >= 8) {
        for (int bit = 0; bit < 16; ++bit) {
            const uint8_t v = ((n >> (15 - bit)) & 1) ? 255 : 0;
            for (int y = 0; y < 8; ++y) {
                uint8_t* p = bgra + size_t(y) * size_t(stride) + size_t(bit * 8) * 4;
                for (int x = 0; x < 8; ++x, p += 4) {
                    p[0] = p[1] = p[2] = v;
                }
            }
        }
    }
}

}  // namespace qvhc
