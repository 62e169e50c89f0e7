// BGRA to NV12 conversion of one picture: the host core's SIMD converter next
// to swscale set up as the encoder once set it up (point sampling, BT.709,
// limited range), alternating frame by frame in one run so that load from
// elsewhere on the machine falls on both alike. Prints the median time of
// each per picture and their ratio, for 1920x1080 and 3840x2160 pictures.
//
//   bench_convert [ROUNDS]   (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "colour/bgra_to_yuv.h"
#include "ffmpeg/ffmpeg_ptr.h"
#include "synthetic/synthetic_capture.h"

namespace {

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

template <typename F>
double timeMs(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
}

void run(int w, int h, int rounds) {
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
    qvhc::SyntheticCapture::render(3, w, h, w * 4, bgra.data());
    qv::ffmpeg::FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_NV12;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame.get(), 0);
    qv::ffmpeg::SwsPtr sws(sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_NV12, SWS_POINT,
                                          nullptr, nullptr, nullptr));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    const qvhc::Yuv420Target target{frame->data[0], frame->linesize[0], frame->data[1],
                                    frame->linesize[1], nullptr, 0};
    const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {w * 4, 0, 0, 0};
    std::vector<double> ours;
    std::vector<double> reference;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(timeMs([&] {
            qvhc::convertBgraToYuv420(bgra.data(), w * 4, w, h, target, 0, 0, w, h);
        }));
        reference.push_back(timeMs([&] {
            sws_scale(sws.get(), src, srcStride, 0, h, frame->data, frame->linesize);
        }));
    }
    const double a = median(ours);
    const double b = median(reference);
    std::printf("convert %dx%d NV12: ours %.2f ms, swscale %.2f ms, ratio ours/swscale %.2fx (%s)\n",
                w, h, a, b, a / b, qvhc::bgraToYuvTarget());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    run(1920, 1080, rounds);
    run(3840, 2160, rounds / 4 + 1);
    return 0;
}
