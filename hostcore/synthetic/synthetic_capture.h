#pragma once

#include <cstdint>
#include <vector>

#include "capture.h"
#include "clock.h"

namespace qvhc {

// A deterministic capture source for tests and benchmarks: a moving picture
// whose content is a function of the frame number (which is also written into
// the picture as 16 black or white 8x8 blocks in the top-left corner, most
// significant bit first), produced at a fixed rate on the given clock.
class SyntheticCapture : public Capture {
public:
    enum class Mode {
        Moving,  // a new picture at every frame time
        Still,   // one picture, then nothing new
        Lost,    // reports a lost source once at frame lossFrame, recovers on open
        Closed,  // reports a closed source for good from frame lossFrame on
    };
    enum class CursorMode {
        Inside,   // wanders over the picture
        Outside,  // stays left of the picture
        Hidden,   // no position
    };
    struct Options {
        int32_t width = 1920;
        int32_t height = 1080;
        int32_t fps = 60;
        Mode mode = Mode::Moving;
        CursorMode cursor = CursorMode::Inside;
        int32_t lossFrame = 30;
        // Closing takes this long (real time), like a source slow to let go:
        // tests use it to order a late stop after the next start.
        int32_t closeDelayMs = 0;
    };

    SyntheticCapture(Clock& clock, Options options);
    ~SyntheticCapture() override;

    bool open() override;
    int32_t width() override { return options_.width; }
    int32_t height() override { return options_.height; }
    int32_t acquire(int32_t timeoutMs, CapturedFrame* out) override;
    bool cursorShape(CursorShape* out) override;
    bool cursorPosition(int32_t* x, int32_t* y) override;
    bool isClosed() override { return closed_; }

    int32_t openCount() const { return openCount_; }

    // Draws frame number n into a BGRA buffer.
    static void render(uint32_t n, int32_t width, int32_t height, int32_t stride, uint8_t* bgra);

private:
    Clock& clock_;
    Options options_;
    std::vector<uint8_t> pixels_;
    bool opened_ = false;
    bool closed_ = false;
    bool lossDone_ = false;
    bool shapePending_ = false;
    int32_t openCount_ = 0;
    uint32_t frameNumber_ = 0;
    int64_t nextFrameTime_ = 0;
};

}  // namespace qvhc
