#pragma once

#include <memory>

// Owners for FFmpeg's handles, for the host core and the device alike. They
// are declared without FFmpeg's headers so that the classes holding them keep
// those headers to their sources.
struct AVBufferRef;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace qv::ffmpeg {

struct Deleter {
    void operator()(AVBufferRef* buffer) const;
    void operator()(AVCodecContext* context) const;
    void operator()(AVFrame* frame) const;
    void operator()(AVPacket* packet) const;
    void operator()(SwsContext* scaler) const;
    // An output context: closes its file, if one is open, then frees it.
    void operator()(AVFormatContext* format) const;
};

// A reference to a shared FFmpeg buffer, such as a hardware device or frame pool.
using BufferPtr = std::unique_ptr<AVBufferRef, Deleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, Deleter>;
using FramePtr = std::unique_ptr<AVFrame, Deleter>;
using PacketPtr = std::unique_ptr<AVPacket, Deleter>;
using SwsPtr = std::unique_ptr<SwsContext, Deleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, Deleter>;

}  // namespace qv::ffmpeg
