#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ffmpeg/ffmpeg_ptr.h"
#include "protocol/bytes.h"

namespace qv::device {

enum class VideoCodec : std::uint8_t { H264, Hevc };

// "h264" or "hevc" as the start reply names them; nothing for anything else.
std::optional<VideoCodec> videoCodecNamed(std::string_view name);
const char* videoCodecName(VideoCodec codec);

// One decoded picture. The planes belong to the decoder and are valid only
// during the call that hands the picture over.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    int pixelFormat = -1;  // an AVPixelFormat, normally 4:2:0 planar
    std::array<const std::uint8_t*, 4> planes{};
    std::array<int, 4> strides{};
    bool bt709 = false;  // the colour matrix the stream declares
    bool fullRange = false;
    std::int64_t captureTime = 0;  // of the frame it was decoded from
    bool damaged = false;          // the decoder concealed errors in it
};

// The picture as packed 8-bit RGB, rows top to bottom. Throws
// std::runtime_error when the pixel format cannot be converted.
Bytes toRgb(const DecodedPicture& picture);

// FFmpeg's H.264 or HEVC decoder, set up for a live stream: no frame
// threading and low delay, so each access unit in gives its picture out at once.
class VideoDecoder {
public:
    using PictureSink = std::function<void(const DecodedPicture&)>;

    // Throws std::runtime_error when this FFmpeg has no such decoder.
    explicit VideoDecoder(VideoCodec codec);

    // Decodes one access unit of Annex B and hands each picture it completes
    // to `sink`. False when the decoder refused the data or damaged a picture;
    // each such access unit counts as one error.
    bool decode(ByteSpan annexB, std::int64_t captureTime, const PictureSink& sink);
    // Hands out the pictures the decoder still holds (a stream with reordered
    // frames ends with some); the decoder then takes a new stream.
    void flush(const PictureSink& sink);

    VideoCodec codec() const { return codec_; }
    std::uint64_t pictures() const { return pictures_; }
    std::uint64_t errors() const { return errors_; }

private:
    bool drain(std::int64_t captureTime, const PictureSink& sink);

    VideoCodec codec_;
    ffmpeg::CodecContextPtr context_;
    ffmpeg::PacketPtr packet_;
    ffmpeg::FramePtr frame_;
    std::uint64_t pictures_ = 0;
    std::uint64_t errors_ = 0;
};

}  // namespace qv::device
