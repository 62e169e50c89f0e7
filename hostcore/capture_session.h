#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "capture_geometry.h"
#include "clock.h"
#include "qv_hostcore.h"
#include "video_encoder.h"

namespace qvhc {

// One capture-and-encode session: a source, an encoder and the worker thread
// that paces, encodes and delivers packets, cursor images, cursor positions
// and events through the application's callback.
class CaptureSession {
public:
    // The clock drives every timed rule; ownedClock, when given, is the clock
    // and lives as long as the session (the source may hold it too).
    CaptureSession(std::unique_ptr<Capture> source, qvhc_delivery_callback callback, Clock& clock,
                   std::unique_ptr<Clock> ownedClock = nullptr,
                   VideoEncoder::CandidateLists candidates = VideoEncoder::platformCandidates());
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Opens the source and the encoder; false leaves nothing running.
    bool open(int32_t maxWidth, int32_t maxHeight, int32_t fps, int64_t bitrate, bool hevc);
    void startWorker();
    // Stops and joins the worker, closes the encoder and destroys the source.
    void stop();

    void requestKeyframe() { keyframeRequested_.store(true); }
    void setBitrate(int64_t bitrate) {
        if (bitrate > 0) {
            bitrate_.store(bitrate);
        }
    }

    int32_t encodedWidth() const { return encoder_.width(); }
    int32_t encodedHeight() const { return encoder_.height(); }
    bool encodesHevc() const { return encoder_.hevc(); }
    // The encoder's name, with ", GPU convert" when the source converts.
    std::string description() const;

    static int32_t clampFps(int32_t fps);
    static int64_t effectiveRate(int32_t fps, int64_t bitrate);
    // Never enlarges; at least 2 and always even on each side.
    static void encodedSize(int32_t sourceW, int32_t sourceH, int32_t maxW, int32_t maxH,
                            int32_t* outW, int32_t* outH);

private:
    // Opens the source and remembers the capture geometry it wrote.
    bool openSource();
    void workerLoop();
    void deliverCursor();
    void deliver(int32_t kind, const uint8_t* head, size_t headSize, const uint8_t* body,
                 size_t bodySize);

    std::unique_ptr<Clock> ownedClock_;
    Clock& clock_;
    std::unique_ptr<Capture> source_;
    qvhc_delivery_callback callback_;
    VideoEncoder encoder_;
    int32_t fps_ = 30;
    std::atomic<int64_t> bitrate_{8'000'000};
    std::atomic<bool> running_{false};
    std::atomic<bool> keyframeRequested_{true};
    bool gpuConvert_ = false;
    std::thread thread_;
    int32_t lastCursorX_ = -1;
    int32_t lastCursorY_ = -1;
    int64_t lastCursorTime_ = 0;
    bool closedReported_ = false;
    bool lostReported_ = false;
    CursorShape shape_;
    std::atomic<CaptureGeometry::Generation> geometry_{0};
};

}  // namespace qvhc
