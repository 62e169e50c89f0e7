// Picture quality and CPU of the host core's H.264 paths on the same frames:
// libx264 through its own API with the changed rectangle as hints ("x264")
// against libx264 through libavcodec ("libx264"), both at 1920x1080, 60 fps,
// 20 Mbit/s. The frames are those of the capture bench's moving-window and
// typing workloads, painted in memory with their changed rectangles, so the
// two paths get exactly the same input.
//
//   bench_encoder_quality [FRAMES]   (default 600, the first 60 not counted)
//
// Per path: PSNR of the decoded luma against the picture the encoder was
// given (over all counted frames), the bit rate that came out, and the CPU
// milliseconds per frame spent inside the encoder (its threads included).
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "bench_content.h"
#include "ffmpeg/ffmpeg_ptr.h"
#include "video_encoder.h"

namespace {

using namespace qv::bench;

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kFps = 60;
constexpr int kWarmUpFrames = 60;

struct Rect {
    int left, top, right, bottom;
};

// Paints frame n into the picture and says what changed.
using Workload = std::function<Rect(uint32_t n, uint32_t* p, const uint32_t* desk)>;

// The capture bench's `window`: a 640x480 picture drifting over the desktop,
// its colour changing and a white bar moving inside it.
Rect movingWindow(uint32_t n, uint32_t* p, const uint32_t* desk) {
    constexpr int bw = 640, bh = 480;
    auto at = [](uint32_t k) {
        return std::pair{int((k * 4) % unsigned(kW - bw)), int((k * 2) % unsigned(kH - bh))};
    };
    const auto [oldX, oldY] = at(n == 0 ? 0 : n - 1);
    const auto [x, y] = at(n);
    for (int row = oldY; row < oldY + bh; ++row) {
        std::copy_n(desk + size_t(row) * kW + size_t(oldX), bw,
                    p + size_t(row) * kW + size_t(oldX));
    }
    fillRect(p, kW, x, y, bw, bh, 0xFF000000u | ((n * 5) & 0xFF) << 16 | 0x3080);
    fillRect(p, kW, x + int(n % 600), y + 40, 40, 400, 0xFFFFFFFFu);
    return {std::min(x, oldX), std::min(y, oldY), std::max(x, oldX) + bw, std::max(y, oldY) + bh};
}

Rect typing(uint32_t n, uint32_t* p, const uint32_t*) {
    if (n == 0)
        Terminal::clear(p, kW);
    Rect r{kW, kH, 0, 0};
    Terminal::type(p, kW, n, [&r](int left, int top) {
        r = {std::min(r.left, left), std::min(r.top, top), std::max(r.right, left + kCellW),
             std::max(r.bottom, top + kCellH)};
    });
    return r;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Outcome {
    double psnr = 0;
    double mbitPerSecond = 0;
    double cpuMsPerFrame = 0;
};

Outcome run(const char* encoderName, const Workload& workload, int frames) {
    std::vector<uint32_t> desk(size_t(kW) * kH);
    desktop(desk.data(), kW, kH);
    std::vector<uint32_t> picture = desk;
    qvhc::VideoEncoder encoder(qvhc::SystemClock::instance(), {{}, {{encoderName, false}}});
    if (!encoder.open(kW, kH, kFps, 20'000'000, false) || encoder.name() != encoderName) {
        std::fprintf(stderr, "bench_encoder_quality: %s does not open\n", encoderName);
        std::exit(1);
    }
    // One decoding thread, so that decoding stays out of the encoder's CPU.
    qv::ffmpeg::CodecContextPtr decoder(
        avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264)));
    decoder->thread_count = 1;
    qv::ffmpeg::PacketPtr packet(av_packet_alloc());
    qv::ffmpeg::FramePtr decoded(av_frame_alloc());
    if (avcodec_open2(decoder.get(), nullptr, nullptr) < 0) {
        std::fprintf(stderr, "bench_encoder_quality: no H.264 decoder\n");
        std::exit(1);
    }
    double squaredError = 0, samples = 0, bits = 0, cpu = 0;
    std::vector<uint8_t> out;
    for (int n = 0; n < frames; ++n) {
        const Rect r = workload(uint32_t(n), picture.data(), desk.data());
        qvhc::CapturedFrame f;
        f.pixels = reinterpret_cast<const uint8_t*>(picture.data());
        f.width = kW;
        f.height = kH;
        f.stride = kW * 4;
        f.captureTime = int64_t(n) * 1'000'000 / kFps;
        f.changedLeft = r.left;
        f.changedTop = r.top;
        f.changedRight = r.right;
        f.changedBottom = n == 0 ? -1 : r.bottom;
        bool key = false;
        const double before = cpuSeconds();
        if (!encoder.encode(f, false, out, key)) {
            std::fprintf(stderr, "bench_encoder_quality: %s failed on frame %d\n", encoderName, n);
            std::exit(1);
        }
        const bool counted = n >= kWarmUpFrames;
        if (counted) {
            cpu += cpuSeconds() - before;
            bits += double(out.size()) * 8;
        }
        packet->data = out.data();
        packet->size = int(out.size());
        if (avcodec_send_packet(decoder.get(), packet.get()) < 0 ||
            avcodec_receive_frame(decoder.get(), decoded.get()) < 0) {
            std::fprintf(stderr, "bench_encoder_quality: frame %d does not decode\n", n);
            std::exit(1);
        }
        if (counted) {
            const AVFrame* given = encoder.inputPicture();
            for (int y = 0; y < kH; ++y) {
                const uint8_t* a = given->data[0] + size_t(y) * size_t(given->linesize[0]);
                const uint8_t* b = decoded->data[0] + size_t(y) * size_t(decoded->linesize[0]);
                for (int x = 0; x < kW; ++x) {
                    const double d = double(a[x]) - double(b[x]);
                    squaredError += d * d;
                }
            }
            samples += double(kW) * kH;
        }
        av_frame_unref(decoded.get());
    }
    const int counted = frames - kWarmUpFrames;
    Outcome o;
    o.psnr = 10 * std::log10(255.0 * 255.0 * samples / std::max(squaredError, 1.0));
    o.mbitPerSecond = bits / counted * kFps / 1e6;
    o.cpuMsPerFrame = 1000 * cpu / counted;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = std::max(kWarmUpFrames + 1, argc > 1 ? std::atoi(argv[1]) : 600);
    const std::pair<const char*, Workload> workloads[] = {{"window", movingWindow},
                                                          {"typing", typing}};
    for (const auto& [label, workload] : workloads) {
        const Outcome own = run("x264", workload, frames);
        const Outcome through = run("libx264", workload, frames);
        for (const auto& [path, o] : {std::pair{"x264:", own}, std::pair{"libx264:", through}}) {
            std::printf("%-8s %-9s PSNR-Y %6.2f dB  %5.1f Mbit/s  %5.2f ms CPU/frame\n", label,
                        path, o.psnr, o.mbitPerSecond, o.cpuMsPerFrame);
        }
        std::printf("%-8s x264 against libx264: PSNR-Y %+.2f dB, CPU per frame %.2fx\n", label,
                    own.psnr - through.psnr, own.cpuMsPerFrame / through.cpuMsPerFrame);
    }
    return 0;
}
