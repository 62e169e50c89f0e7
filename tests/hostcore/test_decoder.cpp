/*
 * Runs encoded video through FFmpeg and computes the reference values that tests compare the
 * result with. Each call to decode copies one access unit into a reused packet, sends it to the
 * codec context opened in the constructor, and appends the pictures that come out. The context
 * keeps its reference pictures between calls, so a stream has to be fed in order to one decoder.
 * The free functions at the end work on plain planes and need no decoder.
 */
#include "test_decoder.h"

#include <cmath>
#include <cstring>

namespace qvtest {

TestDecoder::TestDecoder(bool hevc) {
    const AVCodec* codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    context_ = avcodec_alloc_context3(codec);
    context_->thread_count = 1;  // no frame threading: a picture out per packet in
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(context_, codec, nullptr);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
}

TestDecoder::~TestDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
}

bool TestDecoder::decode(const std::vector<uint8_t>& stream, std::vector<Picture>& out) {
    if (av_new_packet(packet_, int(stream.size())) < 0) {
        return false;
    }
    std::memcpy(packet_->data, stream.data(), stream.size());
    const int rc = avcodec_send_packet(context_, packet_);
    // The codec holds its own reference after the send, so the packet is emptied here on success
    // and failure alike and can be filled again.
    av_packet_unref(packet_);
    if (rc < 0) {
        return false;
    }
    // Ends at the first nonzero answer, normally the codec asking for more input, so one packet
    // may add no picture and still return true.
    while (avcodec_receive_frame(context_, frame_) == 0) {
        if (frame_->format != AV_PIX_FMT_YUV420P) {
            return false;
        }
        Picture p;
        p.width = frame_->width;
        p.height = frame_->height;
        p.colorspace = frame_->colorspace;
        p.range = frame_->color_range;
        // FFmpeg may pad rows, making linesize larger than the width. Copying row by row drops
        // that padding, so later code can index with y * width + x.
        auto copy = [&](int plane, int w, int h, std::vector<uint8_t>& dst) {
            dst.resize(size_t(w) * size_t(h));
            for (int r = 0; r < h; ++r) {
                std::memcpy(&dst[size_t(r) * size_t(w)],
                            frame_->data[plane] + size_t(r) * size_t(frame_->linesize[plane]),
                            size_t(w));
            }
        };
        copy(0, p.width, p.height, p.y);
        copy(1, p.width / 2, p.height / 2, p.u);
        copy(2, p.width / 2, p.height / 2, p.v);
        out.push_back(std::move(p));
        av_frame_unref(frame_);
    }
    return true;
}

// Samples row 4 at the centres of sixteen 8-pixel cells, x = 4, 12, ... 124, highest bit first.
// Bright cells 13 and 15 alone give 4 + 1 = 5. The picture must be at least 125 pixels wide and 5
// high.
uint32_t readFrameNumber(const Picture& p) {
    uint32_t n = 0;
    for (int bit = 0; bit < 16; ++bit) {
        n = (n << 1) | (p.y[size_t(4) * size_t(p.width) + size_t(bit * 8 + 4)] > 128 ? 1 : 0);
    }
    return n;
}

Picture expectedYuv709(const std::vector<uint8_t>& bgra, int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.y.resize(size_t(width) * size_t(height));
    p.u.resize(size_t(width / 2) * size_t(height / 2));
    p.v.resize(p.u.size());
    std::vector<double> cb(size_t(width) * size_t(height));
    std::vector<double> cr(cb.size());
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const size_t i = size_t(r) * size_t(width) + size_t(c);
            const double B = bgra[i * 4] / 255.0;
            const double G = bgra[i * 4 + 1] / 255.0;
            const double R = bgra[i * 4 + 2] / 255.0;
            const double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
            p.y[i] = uint8_t(std::lround(16 + 219 * Y));
            // The divisors scale both differences to -0.5..0.5. Pure blue has B - Y = 0.9278,
            // which gives 128 + 112 = 240.
            cb[i] = 128 + 224 * (B - Y) / 1.8556;
            cr[i] = 128 + 224 * (R - Y) / 1.5748;
        }
    }
    for (int r = 0; r < height / 2; ++r) {
        for (int c = 0; c < width / 2; ++c) {
            const size_t a = size_t(2 * r) * size_t(width) + size_t(2 * c);
            const size_t b = a + size_t(width);
            const size_t o = size_t(r) * size_t(width / 2) + size_t(c);
            p.u[o] = uint8_t(std::lround((cb[a] + cb[a + 1] + cb[b] + cb[b + 1]) / 4));
            p.v[o] = uint8_t(std::lround((cr[a] + cr[a + 1] + cr[b] + cr[b + 1]) / 4));
        }
    }
    return p;
}

// Higher means closer: a difference of 1 in each sample gives about 48 dB. Equal planes would
// divide by zero, so they score 99, while empty or unequal sizes score 0.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace qvtest
