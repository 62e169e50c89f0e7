#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"
#include "clock.h"
#include "ffmpeg/ffmpeg_ptr.h"
#include "helper_thread.h"
#include "x264_encoder.h"

namespace qvhc {

// Turns captured frames into an H.264 or HEVC Annex B stream, tuned for
// lowest latency at a constant bit rate: software H.264 through libx264's own
// API ("x264"), which skips what the capture says did not change; HEVC and the
// hardware encoders through libavcodec. Every keyframe it returns carries the
// parameter sets.
class VideoEncoder {
public:
    struct Candidate {
        std::string name;
        bool hardware;
    };
    struct CandidateLists {
        std::vector<Candidate> hevc;
        std::vector<Candidate> h264;
    };

    // Hardware encoders first, each only when its device node exists, so a
    // machine without them does not pay for failed opens.
    static CandidateLists platformCandidates();

    explicit VideoEncoder(Clock& clock = SystemClock::instance(),
                          CandidateLists candidates = platformCandidates());
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool open(int32_t width, int32_t height, int32_t fps, int64_t bitrate, bool wantHevc);
    void close();
    bool inputIsNv12() const;
    void setBitrate(int64_t bitrate);
    bool encode(const CapturedFrame& frame, bool forceKeyframe, std::vector<uint8_t>& out,
                bool& isKeyframe);

    const std::string& name() const { return name_; }
    bool hevc() const { return hevc_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int64_t bitrate() const { return bitrate_; }
    int64_t highestOutputPts() const { return highestOutputPts_; }
    bool liveBitrate() const { return liveBitrate_; }
    bool isOpen() const { return context_ != nullptr || x264_ != nullptr; }
    // The converted picture last handed on (for checks of the conversion).
    const AVFrame* inputPicture() const { return frame_.get(); }

private:
    bool search(bool hevcFirst);
    bool openCandidate(const Candidate& candidate);
    bool openX264();
    bool encodeX264(const CapturedFrame& frame, bool hinted, int64_t pts, bool forceKeyframe,
                    std::vector<uint8_t>& out, bool& isKeyframe);
    bool applyPendingBitrate(bool& forceKeyframe);
    bool fillFrame(const CapturedFrame& frame);
    // The capture time, or just after the last timestamp handed out.
    int64_t nextPts(int64_t captureTime);
    bool scaleWhole(const CapturedFrame& frame);
    void convertChanged(const CapturedFrame& frame);
    SwsContext* makeScaler(int32_t sourceWidth, int32_t sourceHeight);

    Clock& clock_;
    CandidateLists candidates_;
    qv::ffmpeg::CodecContextPtr context_;
    qv::ffmpeg::FramePtr frame_;
    qv::ffmpeg::PacketPtr packet_;
    // The "x264" candidate, in place of the codec context; frame_ is still
    // the picture the conversion writes.
    std::unique_ptr<X264Encoder> x264_;
    // For encoders that take only GPU surfaces (VA-API): their pool and the
    // surface each converted picture is uploaded into; null otherwise.
    qv::ffmpeg::BufferPtr surfaces_;
    qv::ffmpeg::FramePtr surface_;
    // Only for pictures of another size than the encoder's, and for encoder
    // formats the own converter does not write.
    qv::ffmpeg::SwsPtr scaler_;
    // Large changed areas are split in two halves, the lower one converted
    // on the helper, which roughly halves the conversion's share of the
    // capture-to-packet time.
    std::unique_ptr<HelperThread> helper_;
    int32_t scalerWidth_ = 0;
    int32_t scalerHeight_ = 0;
    // The encoder frame holds the full conversion of the last CPU picture,
    // so a picture that changed only in some rows needs only those converted.
    bool keptValid_ = false;
    std::string name_;
    bool hevc_ = false;
    bool liveBitrate_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t fps_ = 30;
    int64_t bitrate_ = 0;
    int64_t pendingBitrate_ = 0;
    int64_t highestOutputPts_ = -1;
    int64_t lastPts_ = -1;
    std::vector<uint8_t> paramSetCache_;
    int64_t lastReopen_ = 0;
};

}  // namespace qvhc
