/*
 * Turns a decoded picture into packed RGB, encodes it in memory with FFmpeg and then writes the
 * bytes out. Encoding comes before the file is opened, so an encoder failure leaves an existing
 * file at that path untouched.
 */
#include "device/png_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace qv::device {

namespace {

Bytes encodePng(const Bytes& rgb, int width, int height) {
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!png)
        throw std::runtime_error("this FFmpeg has no PNG encoder");
    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(png));
    ffmpeg::FramePtr frame(av_frame_alloc());
    ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!context || !frame || !packet)
        throw std::runtime_error("out of memory");
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    // A single picture has no timing, but FFmpeg wants a valid time base before it opens a video
    // encoder.
    context->time_base = AVRational{1, 1};
    if (avcodec_open2(context.get(), png, nullptr) < 0)
        throw std::runtime_error("cannot open the PNG encoder");
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = width;
    frame->height = height;
    // The encoder only reads the frame, so it may point into our buffer.
    frame->data[0] = const_cast<std::uint8_t*>(rgb.data());
    // Rows follow each other without padding, three bytes per pixel: a width of 5 gives 15 bytes
    // per row.
    frame->linesize[0] = width * 3;
    // The order matters: the null frame marks the end of input, so the encoder hands over the
    // picture's packet instead of asking for more frames.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 ||
        avcodec_send_frame(context.get(), nullptr) < 0 ||
        avcodec_receive_packet(context.get(), packet.get()) < 0)
        throw std::runtime_error("the PNG encoder failed");
    return Bytes(packet->data, packet->data + packet->size);
}

}  // namespace

void writePng(const std::filesystem::path& path, const DecodedPicture& picture) {
    const Bytes png = encodePng(toRgb(picture), picture.width, picture.height);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // Closing here flushes the buffer while the stream state can still be checked; the destructor
    // would hide a failed last write.
    if (out)
        out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

}  // namespace qv::device
