#include "device/video_decoder.h"

#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qv::device {

std::optional<VideoCodec> videoCodecNamed(std::string_view name) {
    if (name == "h264")
        return VideoCodec::H264;
    if (name == "hevc")
        return VideoCodec::Hevc;
    return std::nullopt;
}

const char* videoCodecName(VideoCodec codec) {
    return codec == VideoCodec::Hevc ? "hevc" : "h264";
}

VideoDecoder::VideoDecoder(VideoCodec codec) : codec_(codec) {
    const AVCodec* decoder =
        avcodec_find_decoder(codec == VideoCodec::Hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!decoder)
        throw std::runtime_error(std::string("no ") + videoCodecName(codec) + " decoder");
    context_.reset(avcodec_alloc_context3(decoder));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!context_ || !packet_ || !frame_)
        throw std::runtime_error("out of memory");
    // Frame threading holds pictures back by a frame per thread; a viewer
    // wants each picture as soon as its data is in.
    context_->thread_count = 1;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(context_.get(), decoder, nullptr) < 0)
        throw std::runtime_error(std::string("cannot open the ") + videoCodecName(codec) +
                                 " decoder");
}

bool VideoDecoder::decode(ByteSpan annexB, std::int64_t captureTime, const PictureSink& sink) {
    bool ok = true;
    // An empty packet would tell the decoder that the stream ended.
    if (annexB.empty() || av_new_packet(packet_.get(), int(annexB.size())) < 0) {
        ++errors_;
        return false;
    }
    std::memcpy(packet_->data, annexB.data(), annexB.size());
    packet_->pts = captureTime;
    const int sent = avcodec_send_packet(context_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0)
        ok = false;
    if (!drain(captureTime, sink))
        ok = false;
    if (!ok)
        ++errors_;
    return ok;
}

void VideoDecoder::flush(const PictureSink& sink) {
    if (avcodec_send_packet(context_.get(), nullptr) >= 0)
        drain(0, sink);
    avcodec_flush_buffers(context_.get());
}

bool VideoDecoder::drain(std::int64_t captureTime, const PictureSink& sink) {
    bool ok = true;
    while (true) {
        const int received = avcodec_receive_frame(context_.get(), frame_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0) {
            ok = false;
            break;
        }
        DecodedPicture picture;
        picture.width = frame_->width;
        picture.height = frame_->height;
        picture.pixelFormat = frame_->format;
        for (int i = 0; i < 4; ++i) {
            picture.planes[std::size_t(i)] = frame_->data[i];
            picture.strides[std::size_t(i)] = frame_->linesize[i];
        }
        picture.bt709 = frame_->colorspace == AVCOL_SPC_BT709;
        picture.fullRange = frame_->color_range == AVCOL_RANGE_JPEG;
        picture.captureTime = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : captureTime;
        picture.damaged =
            frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0;
        if (picture.damaged)
            ok = false;
        ++pictures_;
        if (sink)
            sink(picture);
        av_frame_unref(frame_.get());
    }
    return ok;
}

Bytes toRgb(const DecodedPicture& picture) {
    const auto format = static_cast<AVPixelFormat>(picture.pixelFormat);
    ffmpeg::SwsPtr scaler(sws_getContext(picture.width, picture.height, format, picture.width,
                                         picture.height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr,
                                         nullptr, nullptr));
    if (!scaler) {
        const char* name = av_get_pix_fmt_name(format);
        throw std::runtime_error(std::string("cannot convert pictures of format ") +
                                 (name ? name : "?") + " to RGB");
    }
    // Read the picture with the matrix and range it declares; the host's
    // encoder writes BT.709, which swscale would otherwise take for BT.601.
    const int* matrix = sws_getCoefficients(picture.bt709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    sws_setColorspaceDetails(scaler.get(), matrix, picture.fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // swscale writes whole SIMD blocks, past the last pixel of a row: it gets
    // a frame with FFmpeg's own stride and padding, and the rows are packed after.
    ffmpeg::FramePtr converted(av_frame_alloc());
    if (!converted)
        throw std::runtime_error("out of memory");
    converted->format = AV_PIX_FMT_RGB24;
    converted->width = picture.width;
    converted->height = picture.height;
    if (av_frame_get_buffer(converted.get(), 0) < 0)
        throw std::runtime_error("out of memory");
    sws_scale(scaler.get(), picture.planes.data(), picture.strides.data(), 0, picture.height,
              converted->data, converted->linesize);
    const std::size_t rowBytes = std::size_t(picture.width) * 3;
    Bytes rgb(rowBytes * std::size_t(picture.height));
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rgb.data() + rowBytes * std::size_t(y),
                    converted->data[0] + std::ptrdiff_t(converted->linesize[0]) * y, rowBytes);
    return rgb;
}

}  // namespace qv::device
