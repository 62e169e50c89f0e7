#include "capture_session.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture_geometry.h"
#include "frame_pacer.h"

namespace qvhc {

namespace {

constexpr int64_t kCursorSpacingUs = 15'000;
constexpr int64_t kIdleKeyframeUs = 400'000;
constexpr int64_t kRecoveryBackoffUs = 250'000;
constexpr int64_t kClosedPollUs = 100'000;
constexpr int32_t kMaxRepeats = 8;
constexpr int32_t kMaxWaitMs = 16;

void putLe64(uint8_t* p, int64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = uint8_t(uint64_t(v) >> (8 * i));
    }
}

void putLe16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

}  // namespace

CaptureSession::CaptureSession(std::unique_ptr<Capture> source, qvhc_delivery_callback callback,
                               Clock& clock, std::unique_ptr<Clock> ownedClock,
                               VideoEncoder::CandidateLists candidates)
    : ownedClock_(std::move(ownedClock)),
      clock_(clock),
      source_(std::move(source)),
      callback_(callback),
      encoder_(clock, std::move(candidates)) {}

CaptureSession::~CaptureSession() {
    stop();
}

int32_t CaptureSession::clampFps(int32_t fps) {
    return std::clamp(fps, 1, 120);
}

int64_t CaptureSession::effectiveRate(int32_t fps, int64_t bitrate) {
    // Below 30 fps the requested rate holds; above it, one frame per 60,000
    // bit/s, so a low bit rate buys bigger frames rather than more of them.
    return std::max<int64_t>(std::min(fps, 30), std::min<int64_t>(fps, bitrate / 60000));
}

void CaptureSession::encodedSize(int32_t sourceW, int32_t sourceH, int32_t maxW, int32_t maxH,
                                 int32_t* outW, int32_t* outH) {
    const double s =
        std::min({double(maxW) / double(sourceW), double(maxH) / double(sourceH), 1.0});
    auto side = [s](int32_t v) {
        int32_t r = int32_t(double(v) * s);
        r = std::max(r, 2);
        return r & ~1;
    };
    *outW = side(sourceW);
    *outH = side(sourceH);
}

bool CaptureSession::open(int32_t maxWidth, int32_t maxHeight, int32_t fps, int64_t bitrate,
                          bool hevc) {
    if (!source_ || !callback_ || maxWidth <= 0 || maxHeight <= 0) {
        return false;
    }
    fps_ = clampFps(fps);
    bitrate_.store(bitrate > 0 ? bitrate : 8'000'000);
    running_.store(true);
    keyframeRequested_.store(true);
    lastCursorX_ = lastCursorY_ = -1;
    lastCursorTime_ = 0;
    closedReported_ = false;
    lostReported_ = false;
    if (!openSource()) {
        return false;
    }
    const int32_t w = source_->width();
    const int32_t h = source_->height();
    if (w <= 0 || h <= 0) {
        return false;
    }
    int32_t ew = 0;
    int32_t eh = 0;
    encodedSize(w, h, maxWidth, maxHeight, &ew, &eh);
    if (!encoder_.open(ew, eh, fps_, bitrate_.load(), hevc)) {
        encoder_.close();
        return false;
    }
    gpuConvert_ = encoder_.inputIsNv12() && source_->enableGpuConvert(ew, eh);
    return true;
}

std::string CaptureSession::description() const {
    return gpuConvert_ ? encoder_.name() + ", GPU convert" : encoder_.name();
}

void CaptureSession::startWorker() {
    thread_ = std::thread([this] {
        // Named so the capture's cost can be told apart from the host's own;
        // the encoder's threads inherit the name.
        pthread_setname_np(pthread_self(), "qvhc-capture");
        // An exception here would end the application's process; the session
        // goes quiet instead and the application's next stop cleans up.
        try {
            workerLoop();
        } catch (...) {
            running_.store(false);
        }
    });
}

void CaptureSession::stop() {
    running_.store(false);
    if (thread_.joinable()) {
        thread_.join();
    }
    encoder_.close();
    source_.reset();
    CaptureGeometry::clearIfStill(geometry_.load());
}

bool CaptureSession::openSource() {
    const CaptureGeometry::Generation before = CaptureGeometry::lastSetOnThisThread();
    if (!source_->open()) {
        return false;
    }
    // The record this session's source wrote, so that stopping clears only that.
    const CaptureGeometry::Generation after = CaptureGeometry::lastSetOnThisThread();
    if (after != before) {
        geometry_.store(after);
    }
    return true;
}

void CaptureSession::deliver(int32_t kind, const uint8_t* head, size_t headSize,
                             const uint8_t* body, size_t bodySize) {
    const size_t total = headSize + bodySize;
    if (total > size_t(INT32_MAX)) {
        return;
    }
    // One fresh heap block per delivery: the receiver keeps it and frees it
    // with qvhc_free, so nothing is copied again on its side.
    auto* block = static_cast<uint8_t*>(std::malloc(total == 0 ? 1 : total));
    if (!block) {
        return;
    }
    if (headSize) {
        std::memcpy(block, head, headSize);
    }
    if (bodySize) {
        std::memcpy(block + headSize, body, bodySize);
    }
    callback_(kind, block, int32_t(total));
}

void CaptureSession::deliverCursor() {
    const int32_t sourceW = source_->width();
    const double f = sourceW < 1 ? 1.0 : double(encoder_.width()) / double(sourceW);

    if (source_->cursorShape(&shape_) && shape_.width > 0 && shape_.height > 0 &&
        shape_.pixels.size() >= size_t(shape_.width) * size_t(shape_.height) * 4) {
        const int32_t w = std::min(65535, std::max(1, int32_t(shape_.width * f + 0.5)));
        const int32_t h = std::min(65535, std::max(1, int32_t(shape_.height * f + 0.5)));
        std::vector<uint8_t> out(8 + size_t(w) * size_t(h) * 4);
        putLe16(&out[0], w);
        putLe16(&out[2], h);
        putLe16(&out[4], std::clamp(int32_t(shape_.hotspotX * f), 0, 65535));
        putLe16(&out[6], std::clamp(int32_t(shape_.hotspotY * f), 0, 65535));
        for (int32_t i = 0; i < h; ++i) {
            const int32_t si = std::min(int32_t(i / f), shape_.height - 1);
            for (int32_t j = 0; j < w; ++j) {
                const int32_t sj = std::min(int32_t(j / f), shape_.width - 1);
                std::memcpy(&out[8 + (size_t(i) * size_t(w) + size_t(j)) * 4],
                            &shape_.pixels[(size_t(si) * size_t(shape_.width) + size_t(sj)) * 4],
                            4);
            }
        }
        deliver(QVHC_KIND_CURSOR_SHAPE, out.data(), out.size(), nullptr, 0);
    }

    const int64_t now = clock_.nowUs();
    int32_t x = 0;
    int32_t y = 0;
    if (now - lastCursorTime_ < kCursorSpacingUs || !source_->cursorPosition(&x, &y)) {
        return;
    }
    const DisplayInfo area = CaptureGeometry::get();
    x -= area.x;
    y -= area.y;
    if (x < 0 || y < 0 || x >= area.width || y >= area.height) {
        return;
    }
    const int32_t sx = int32_t(x * f);
    const int32_t sy = int32_t(y * f);
    if (sx == lastCursorX_ && sy == lastCursorY_) {
        return;
    }
    lastCursorX_ = sx;
    lastCursorY_ = sy;
    lastCursorTime_ = now;
    uint8_t pos[4];
    putLe16(&pos[0], std::min(sx, 65535));
    putLe16(&pos[2], std::min(sy, 65535));
    deliver(QVHC_KIND_CURSOR_POSITION, pos, sizeof pos, nullptr, 0);
}

void CaptureSession::workerLoop() {
    bool pending = false;
    bool haveFrame = false;
    int32_t repeats = 0;
    int64_t lastSent = 0;
    FramePacer pacer(clock_.nowUs(), 1'000'000 / effectiveRate(fps_, bitrate_.load()));
    bool idleKeyDone = true;
    bool idleKeyInFlight = false;
    int64_t lastBitrate = bitrate_.load();
    CapturedFrame current;
    CapturedFrame frame;
    std::vector<uint8_t> encoded;

    while (running_.load()) {
        const int64_t bitrate = bitrate_.load();
        if (bitrate != lastBitrate) {
            encoder_.setBitrate(bitrate);
            lastBitrate = bitrate;
        }
        const int64_t rate = effectiveRate(fps_, bitrate);
        const int64_t interval = 1'000'000 / rate;

        int32_t budget = kMaxWaitMs;
        if (pending || (keyframeRequested_.load() && haveFrame)) {
            // Rounded up: waking before the credit is there would only spin.
            const int64_t waitUs = pacer.waitUs(clock_.nowUs(), interval);
            budget = int32_t(std::clamp<int64_t>((waitUs + 999) / 1000, 0, kMaxWaitMs));
        }
        const CaptureGeometry::Generation written = CaptureGeometry::lastSetOnThisThread();
        const int32_t rc = source_->acquire(budget, &frame);
        if (CaptureGeometry::lastSetOnThisThread() != written) {
            // A window source follows its window as it moves: the record it
            // wrote last is the one this session clears when it ends.
            geometry_.store(CaptureGeometry::lastSetOnThisThread());
        }
        deliverCursor();

        if (rc < 0) {
            if (source_->isClosed()) {
                if (!closedReported_) {
                    closedReported_ = true;
                    static const char event[] = "windowClosed";
                    deliver(QVHC_KIND_EVENT, reinterpret_cast<const uint8_t*>(event),
                            sizeof event - 1, nullptr, 0);
                }
                clock_.sleepUs(kClosedPollUs);
            } else {
                pending = false;
                haveFrame = false;
                clock_.sleepUs(kRecoveryBackoffUs);
                if (running_.load() && openSource()) {
                    keyframeRequested_.store(true);
                    lostReported_ = false;
                } else if (!lostReported_ && !source_->isClosed()) {
                    // The source cannot be reopened (the display server went
                    // away, say): tell the application once, keep retrying.
                    // A window that is gone is told as closed, above.
                    lostReported_ = true;
                    static const char event[] = "captureLost";
                    deliver(QVHC_KIND_EVENT, reinterpret_cast<const uint8_t*>(event),
                            sizeof event - 1, nullptr, 0);
                }
            }
            continue;
        }
        if (rc == 1) {
            // A frame replaced before it was encoded still counts: the
            // encoder's kept picture has not seen its changes yet.
            if (pending) {
                mergeChanged(current, frame);
            }
            current = frame;
            pending = true;
            haveFrame = true;
            repeats = 0;
        } else {
            const int64_t now = clock_.nowUs();
            if (haveFrame && !pending) {
                // An encoder that holds frames back only releases them when
                // fed; re-offering the last picture flushes it, a bounded
                // number of times.
                if (encoder_.highestOutputPts() < current.captureTime && repeats < kMaxRepeats) {
                    ++repeats;
                    pending = true;
                } else if (!idleKeyDone && now - lastSent > kIdleKeyframeUs) {
                    // One clean keyframe per idle period sharpens the last
                    // picture and repairs anything a client lost.
                    idleKeyInFlight = true;
                    idleKeyDone = true;
                    keyframeRequested_.store(true);
                }
            }
            if (!pending && !(keyframeRequested_.load() && haveFrame)) {
                continue;
            }
        }

        if (pacer.waitUs(clock_.nowUs(), interval) > 0) {
            continue;
        }
        pacer.spend(interval);
        const bool force = keyframeRequested_.exchange(false);
        bool isKeyframe = false;
        if (!encoder_.encode(current, force, encoded, isKeyframe)) {
            if (force) {
                keyframeRequested_.store(true);
            }
            pacer.refund(interval);
            continue;
        }
        pending = false;
        lastSent = clock_.nowUs();
        idleKeyDone = idleKeyInFlight;
        idleKeyInFlight = false;

        uint8_t head[17];
        head[0] = isKeyframe ? 3 : 2;
        putLe64(&head[1], current.captureTime);
        putLe64(&head[9], lastSent);
        deliver(QVHC_KIND_VIDEO, head, sizeof head, encoded.data(), encoded.size());
    }
}

}  // namespace qvhc
