#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qvtest {

// A decoded 4:2:0 picture with tightly packed planes.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;
    AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};

// FFmpeg's own H.264/HEVC decoder: an independent reader of what we produce.
class TestDecoder {
public:
    explicit TestDecoder(bool hevc);
    ~TestDecoder();
    // Decodes one access unit; false when the decoder rejects it.
    bool decode(const std::vector<uint8_t>& stream, std::vector<Picture>& out);

private:
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

// The frame number the synthetic source writes into its top-left corner.
uint32_t readFrameNumber(const Picture& p);

// BT.709 limited-range Y'CbCr of a BGRA picture, chroma averaged over 2x2.
Picture expectedYuv709(const std::vector<uint8_t>& bgra, int width, int height);

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace qvtest
