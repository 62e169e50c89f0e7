#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "device/video_decoder.h"
#include "protocol/bytes.h"

namespace qv::device {

// Writes a received stream to a file: the Annex B byte stream as it came
// (".h264", ".264", ".hevc", ".265", ".h265") or an MP4 file (".mp4").
class StreamRecorder {
public:
    virtual ~StreamRecorder() = default;

    // Whether the file name asks for a format this recorder writes, and if it
    // is a raw stream, for which codec. Nothing for an unknown extension.
    struct Format {
        bool mp4 = false;
        std::optional<VideoCodec> rawCodec;
    };
    static std::optional<Format> formatFor(const std::filesystem::path& path);

    // Creates the file. Throws std::runtime_error with the reason: an unknown
    // extension, a raw stream of the other codec, a file it cannot create.
    static std::unique_ptr<StreamRecorder> create(const std::filesystem::path& path,
                                                  VideoCodec codec, int width, int height);

    // Takes one access unit with its capture time (microseconds). The file
    // starts with a keyframe: what comes before the first one is left out.
    // Throws std::runtime_error when writing fails.
    void write(ByteSpan annexB, bool keyframe, std::int64_t captureTime);
    // Completes the file (an MP4 gets its index). `lengthMicros`, counted
    // from the first frame, is how long the recording lasted: a picture that
    // stopped changing is still shown until then (0: until the last frame
    // has had its usual time). Throws std::runtime_error.
    virtual void finish(std::int64_t lengthMicros = 0) = 0;

    std::uint64_t frames() const { return frames_; }
    // When the first frame went into the file, on this machine's steady clock.
    std::optional<std::chrono::steady_clock::time_point> firstFrameAt() const {
        return firstFrameAt_;
    }
    std::uint64_t bytes() const { return bytes_; }

protected:
    virtual void append(ByteSpan annexB, bool keyframe, std::int64_t captureTime) = 0;

private:
    bool started_ = false;
    std::optional<std::chrono::steady_clock::time_point> firstFrameAt_;
    std::uint64_t frames_ = 0;
    std::uint64_t bytes_ = 0;
};

// The parameter-set NAL units (H.264 SPS and PPS; HEVC VPS, SPS and PPS) of an
// access unit, each behind a four-byte start code.
Bytes parameterSets(ByteSpan annexB, VideoCodec codec);

}  // namespace qv::device
