#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct x264_t;
struct x264_param_t;

namespace qvhc {

// H.264 through libx264's own API, for what libavcodec does not pass on:
// the per-macroblock hints that let x264 skip what did not change.
// Settings as the FFmpeg path gives them (ultrafast, zerolatency, the rate
// capped with a buffer of two frames, sliced threads), NV12 input.
class X264Encoder {
public:
    struct Settings {
        int32_t width = 0;
        int32_t height = 0;
        int32_t fps = 30;
        int64_t bitrate = 0;
        int32_t bufferBits = 0;
        int32_t threads = 1;
    };
    // The NV12 picture to encode, in the encoder's size.
    struct Picture {
        const uint8_t* luma = nullptr;
        int32_t lumaStride = 0;
        const uint8_t* chroma = nullptr;
        int32_t chromaStride = 0;
        int64_t pts = 0;  // microseconds
        bool forceKeyframe = false;
    };
    // What differs from the picture encoded before, [left, right) x
    // [top, bottom) in pixels; macroblocks outside it are marked unchanged.
    struct Changed {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };

    // Null when libx264 refuses the settings.
    static std::unique_ptr<X264Encoder> open(const Settings& settings);
    ~X264Encoder();
    X264Encoder(const X264Encoder&) = delete;
    X264Encoder& operator=(const X264Encoder&) = delete;

    // Takes effect from the next frame, without a keyframe.
    bool setBitrate(int64_t bitrate, int32_t bufferBits);
    // Appends the frame's Annex B units to `out`; false on an error or when
    // nothing came out. `changed` null: no hints, everything is analysed.
    bool encode(const Picture& picture, const Changed* changed, std::vector<uint8_t>& out,
                bool& isKeyframe, int64_t& pts);
    // SPS and PPS in Annex B form.
    const std::vector<uint8_t>& parameterSets() const { return parameterSets_; }

private:
    struct Handle {
        void operator()(x264_t* encoder) const;
    };
    X264Encoder(std::unique_ptr<x264_t, Handle> encoder, std::unique_ptr<x264_param_t> params);
    void markUnchanged(const Changed& changed);

    std::unique_ptr<x264_t, Handle> encoder_;
    // What the encoder was opened with, changed and handed back on a new rate.
    std::unique_ptr<x264_param_t> params_;
    int32_t mbWidth_ = 0;
    int32_t mbHeight_ = 0;
    // One flag per macroblock. x264 reads it during the encode call only:
    // with no lookahead and sliced threads, a frame is finished when the
    // call returns, so the one buffer is reused.
    std::vector<uint8_t> mbInfo_;
    std::vector<uint8_t> parameterSets_;
};

}  // namespace qvhc
