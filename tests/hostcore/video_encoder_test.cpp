#include "video_encoder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "annex_b.h"
#include "host_core_library.h"
#include "synthetic/synthetic_capture.h"
#include "test_decoder.h"

using qvhc::CapturedFrame;
using qvhc::VideoEncoder;
namespace annexb = qvhc::annexb;

namespace {

using Bytes = std::vector<uint8_t>;

// A picture of the synthetic source as a CPU frame.
struct SourcePicture {
    int width, height;
    Bytes pixels;
    SourcePicture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4) {}
    CapturedFrame frame(uint32_t n, int64_t time) {
        qvhc::SyntheticCapture::render(n, width, height, width * 4, pixels.data());
        CapturedFrame f;
        f.pixels = pixels.data();
        f.width = width;
        f.height = height;
        f.stride = width * 4;
        f.captureTime = time;
        return f;
    }
};

// Software H.264 has two paths: libx264's own API ("x264", the default)
// and libx264 through libavcodec ("libx264", the fallback). Each of these
// tests runs against both.
class H264Path : public ::testing::TestWithParam<const char*> {
protected:
    // The path under test, with libx265 for HEVC.
    static VideoEncoder::CandidateLists only(const char* h264) {
        return {{{"libx265", false}}, {{h264, false}}};
    }
    VideoEncoder::CandidateLists candidates() const { return only(GetParam()); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Software, H264Path, ::testing::Values("x264", "libx264"));

TEST(AnnexB, LengthPrefixedPacketsAreRewrittenToStartCodes) {
    struct Case {
        const char* what;
        Bytes in;
        Bytes out;
    };
    const Case cases[] = {
        {"two units",
         {0, 0, 0, 2, 0x67, 0xAA, 0, 0, 0, 3, 0x65, 1, 2},
         {0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x65, 1, 2}},
        {"length past the end stops",
         {0, 0, 0, 2, 0x67, 0xAA, 0, 0, 0, 9, 0x65, 1, 2, 3},
         {0, 0, 0, 1, 0x67, 0xAA}},
        {"a one-byte final unit is kept",
         {0, 0, 0, 4, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x0B},
         {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x0B}},
        {"trailing bytes shorter than a length are ignored",
         {0, 0, 0, 2, 0x0B, 0x0C, 0, 0, 0},
         {0, 0, 0, 1, 0x0B, 0x0C}},
        {"already Annex B (4-byte code)", {0, 0, 0, 1, 0x65, 7}, {0, 0, 0, 1, 0x65, 7}},
        {"already Annex B (3-byte code)", {0, 0, 1, 0x41, 9}, {0, 0, 1, 0x41, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        annexb::appendPacket(c.in.data(), c.in.size(), out);
        EXPECT_EQ(out, c.out);
    }
}

TEST(AnnexB, KeyframesWithoutParameterSetsGetTheCachedOnes) {
    const Bytes h264Sets = {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3};
    const Bytes idr = {0, 0, 0, 1, 0x65, 9, 9};
    const Bytes delta = {0, 0, 0, 1, 0x41, 8};
    Bytes cache;

    Bytes first = h264Sets;
    first.insert(first.end(), idr.begin(), idr.end());
    Bytes out = first;
    annexb::completeKeyframe(out, true, false, cache, nullptr, 0);
    EXPECT_EQ(out, first);
    EXPECT_EQ(cache, h264Sets);

    out = delta;
    annexb::completeKeyframe(out, false, false, cache, nullptr, 0);
    EXPECT_EQ(out, delta);

    out = idr;
    annexb::completeKeyframe(out, true, false, cache, nullptr, 0);
    Bytes want = h264Sets;
    want.insert(want.end(), idr.begin(), idr.end());
    EXPECT_EQ(out, want);

    // Nothing cached: the global header, but only in Annex B form.
    Bytes empty;
    out = idr;
    annexb::completeKeyframe(out, true, false, empty, h264Sets.data(), h264Sets.size());
    EXPECT_EQ(out, want);
    const Bytes avcC = {1, 0x64, 0, 0x1F, 0xFF};
    out = idr;
    annexb::completeKeyframe(out, true, false, empty, avcC.data(), avcC.size());
    EXPECT_EQ(out, idr);

    // HEVC numbering: VPS 32, SPS 33, PPS 34 are sets; an IDR (19) is not.
    const Bytes hevc = {0, 0, 0, 1,    0x40, 1, 0, 0, 0, 1,    0x42, 1, 0,
                        0, 0, 1, 0x44, 1,    0, 0, 0, 1, 0x26, 1,    7};
    EXPECT_EQ(annexb::parameterSets(hevc, true), Bytes(hevc.begin(), hevc.begin() + 18));
    EXPECT_TRUE(annexb::parameterSets(hevc, false).empty());
}

TEST(VideoEncoder, SoftwareH264GoesThroughX264FirstAndLibavcodecAfter) {
    const auto h264 = VideoEncoder::platformCandidates().h264;
    ASSERT_GE(h264.size(), 2u);
    EXPECT_EQ(h264[h264.size() - 2].name, "x264");
    EXPECT_EQ(h264.back().name, "libx264");
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.open(64, 48, 30, 1'000'000, false));
    if (!h264.front().hardware) {
        EXPECT_EQ(encoder.name(), "x264");
    }
}

TEST_P(H264Path, HevcFallsBackToH264AndNothingOpensMeansFailure) {
    VideoEncoder fallback(qvhc::SystemClock::instance(),
                          {{{"no_such_hevc_encoder", true}}, {{GetParam(), false}}});
    ASSERT_TRUE(fallback.open(64, 48, 30, 1'000'000, true));
    EXPECT_FALSE(fallback.hevc());
    EXPECT_EQ(fallback.name(), GetParam());

    VideoEncoder none(qvhc::SystemClock::instance(), {{}, {{"no_such_encoder", false}}});
    EXPECT_FALSE(none.open(64, 48, 30, 1'000'000, false));
    EXPECT_EQ(none.name(), "");
}

// Hardware encoders come first in the list and are taken when they open;
// what they produce is checked by FFmpeg's own decoder, picture and colour.
TEST(VideoEncoder, HardwareEncoderIsChosenFirstWhenItOpens) {
    const VideoEncoder::CandidateLists lists = VideoEncoder::platformCandidates();
    if (!lists.h264.front().hardware) {
        GTEST_SKIP() << "this machine has no hardware encoder: neither /dev/nvidiactl (NVENC) "
                        "nor /dev/dri/renderD128 (VA-API) exists";
    }
    VideoEncoder encoder;
    ASSERT_TRUE(encoder.open(640, 480, 30, 4'000'000, false));
    EXPECT_EQ(encoder.name(), lists.h264.front().name);
    SourcePicture screen(640, 480);
    qvtest::TestDecoder decoder(false);
    std::vector<qvtest::Picture> pictures;
    Bytes out;
    bool key = false;
    for (int n = 0; n < 8 && pictures.empty(); ++n) {
        if (encoder.encode(screen.frame(uint32_t(n), 1000 + n * 33'333), n == 0, out, key)) {
            ASSERT_TRUE(decoder.decode(out, pictures));
        }
    }
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures[0].width, 640);
    EXPECT_EQ(pictures[0].colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(pictures[0].range, AVCOL_RANGE_MPEG);
    // The encoder may hold frames back: compare with the frame that came out.
    SourcePicture shown(640, 480);
    shown.frame(qvtest::readFrameNumber(pictures[0]), 0);
    const qvtest::Picture want = qvtest::expectedYuv709(shown.pixels, 640, 480);
    EXPECT_GT(qvtest::psnr(pictures[0].y, want.y), 30.0);
}

TEST_P(H264Path, OddSizeIsRoundedDownAndStrangeFramesAreRefused) {
    VideoEncoder encoder(qvhc::SystemClock::instance(), candidates());
    ASSERT_TRUE(encoder.open(99, 77, 0, 1'000'000, false));
    EXPECT_EQ(encoder.width(), 98);
    EXPECT_EQ(encoder.height(), 76);
    Bytes out;
    bool key = false;
    EXPECT_FALSE(encoder.encode(CapturedFrame{}, false, out, key));
    SourcePicture picture(98, 76);
    CapturedFrame zeroWidth = picture.frame(0, 1);
    zeroWidth.width = 0;
    EXPECT_FALSE(encoder.encode(zeroWidth, false, out, key));
    // A source frame of another size is scaled to the encoder's.
    SourcePicture bigger(196, 152);
    ASSERT_TRUE(encoder.encode(bigger.frame(0, 1), false, out, key));
    EXPECT_TRUE(key);
}

TEST_P(H264Path, EqualCaptureTimesGetIncreasingTimestamps) {
    VideoEncoder encoder(qvhc::SystemClock::instance(), candidates());
    ASSERT_TRUE(encoder.open(64, 48, 30, 1'000'000, false));
    SourcePicture picture(64, 48);
    Bytes out;
    bool key = false;
    ASSERT_TRUE(encoder.encode(picture.frame(0, 1000), false, out, key));
    EXPECT_EQ(encoder.highestOutputPts(), 1000);
    ASSERT_TRUE(encoder.encode(picture.frame(1, 1000), false, out, key));
    EXPECT_EQ(encoder.highestOutputPts(), 1001);
    ASSERT_TRUE(encoder.encode(picture.frame(2, 900), true, out, key));
    EXPECT_EQ(encoder.highestOutputPts(), 1002);
    EXPECT_TRUE(key);
    EXPECT_TRUE(qvtest::hasParameterSets(out, false));
}

namespace {

// Mean packet size of frames [from, to) of a moving picture, with a bit-rate
// change requested before frame `changeAt`.
struct RateRun {
    double before = 0, after = 0;
    int keyframesAfterChange = 0;
};

RateRun runRateChange(VideoEncoder& encoder, qvhc::Clock& clock, int64_t newRate) {
    SourcePicture picture(320, 240);
    RateRun run;
    Bytes out;
    bool key = false;
    for (int i = 0; i < 60; ++i) {
        if (i == 30) {
            encoder.setBitrate(newRate);
        }
        clock.sleepUs(33'333);
        EXPECT_TRUE(encoder.encode(picture.frame(uint32_t(i), clock.nowUs()), false, out, key));
        if (i >= 10 && i < 30) {
            run.before += double(out.size()) / 20;
        } else if (i >= 40) {
            run.after += double(out.size()) / 20;
        }
        run.keyframesAfterChange += i >= 30 && key;
    }
    return run;
}

}  // namespace

TEST_P(H264Path, X264ChangesBitRateLiveWithoutAKeyframe) {
    qvhc::VirtualClock clock(1'000'000'000);
    VideoEncoder encoder(clock, candidates());
    ASSERT_TRUE(encoder.open(320, 240, 30, 4'000'000, false));
    ASSERT_EQ(encoder.name(), GetParam());
    EXPECT_TRUE(encoder.liveBitrate());
    const RateRun run = runRateChange(encoder, clock, 300'000);
    EXPECT_EQ(encoder.bitrate(), 300'000);
    EXPECT_EQ(run.keyframesAfterChange, 0);
    EXPECT_LT(run.after, run.before * 0.3) << run.before << " -> " << run.after;
}

TEST(VideoEncoder, X265ReopensOnlyForLargeChangesAndNotTooOften) {
    qvhc::VirtualClock clock(1'000'000'000);
    VideoEncoder encoder(clock);
    ASSERT_TRUE(encoder.open(320, 240, 30, 8'000'000, true));
    ASSERT_EQ(encoder.name(), "libx265");
    EXPECT_FALSE(encoder.liveBitrate());
    SourcePicture picture(320, 240);
    Bytes out;
    bool key = false;
    auto encodeOne = [&](uint32_t n) {
        clock.sleepUs(33'333);
        EXPECT_TRUE(encoder.encode(picture.frame(n, clock.nowUs()), false, out, key));
    };
    encodeOne(0);
    encodeOne(1);
    EXPECT_FALSE(key);

    // Below 25 %: kept pending, no new encoder.
    encoder.setBitrate(7'000'000);
    encodeOne(2);
    EXPECT_EQ(encoder.bitrate(), 8'000'000);
    EXPECT_FALSE(key);

    // Large enough: reopened, and the next packet is a keyframe with its sets.
    encoder.setBitrate(5'000'000);
    encodeOne(3);
    EXPECT_EQ(encoder.bitrate(), 5'000'000);
    EXPECT_TRUE(key);
    EXPECT_TRUE(qvtest::hasParameterSets(out, true));

    // Within 3 s of that reopen: postponed until the time has passed.
    encoder.setBitrate(1'000'000);
    encodeOne(4);
    EXPECT_EQ(encoder.bitrate(), 5'000'000);
    EXPECT_FALSE(key);
    clock.sleepUs(3'000'000);
    encodeOne(5);
    EXPECT_EQ(encoder.bitrate(), 1'000'000);
    EXPECT_TRUE(key);
}

namespace {

// The planes of the picture last handed to the codec.
Bytes inputPlanes(const VideoEncoder& encoder) {
    const AVFrame* f = encoder.inputPicture();
    Bytes planes;
    const bool nv12 = f->format == AV_PIX_FMT_NV12;
    const int count = nv12 ? 2 : 3;
    for (int p = 0; p < count; ++p) {
        const int rows = p == 0 ? f->height : f->height / 2;
        const int bytes = p == 0 || nv12 ? f->width : f->width / 2;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* row = f->data[p] + size_t(r) * size_t(f->linesize[p]);
            planes.insert(planes.end(), row, row + bytes);
        }
    }
    return planes;
}

}  // namespace

// The whole picture converted in one call by swscale, as the reference for
// the encoder's conversion of what changed.
Bytes referencePlanes(const Bytes& bgra, int w, int h, AVPixelFormat format) {
    SwsContext* sws =
        sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, format, SWS_POINT, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = w;
    f->height = h;
    av_frame_get_buffer(f, 0);
    const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, src, stride, 0, h, f->data, f->linesize);
    sws_freeContext(sws);
    Bytes planes;
    const bool nv12 = format == AV_PIX_FMT_NV12;
    for (int p = 0; p < (nv12 ? 2 : 3); ++p) {
        const int rows = p == 0 ? h : h / 2;
        const int bytes = p == 0 || nv12 ? w : w / 2;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* row = f->data[p] + size_t(r) * size_t(f->linesize[p]);
            planes.insert(planes.end(), row, row + bytes);
        }
    }
    av_frame_free(&f);
    return planes;
}

TEST_P(H264Path, ConvertingOnlyWhatChangedEqualsConvertingTheWholePicture) {
    struct Case {
        int w, h;
        bool hevc;
    };
    // Small pictures convert in one piece, large ones in two halves.
    for (const Case c : {Case{320, 240, false}, Case{320, 240, true}, Case{1280, 720, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) +
                     (c.hevc ? " libx265" : GetParam()));
        VideoEncoder encoder(qvhc::SystemClock::instance(), candidates());
        ASSERT_TRUE(encoder.open(c.w, c.h, 30, 2'000'000, c.hevc));
        const AVPixelFormat format = c.hevc ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
        ASSERT_EQ(encoder.inputIsNv12(), format == AV_PIX_FMT_NV12);

        SourcePicture screen(c.w, c.h);
        SourcePicture other(c.w, c.h);
        other.frame(7, 0);
        CapturedFrame f = screen.frame(0, 1000);
        // What changed, as left, top, right, bottom (right -1: whole rows):
        // the whole first frame; bands of odd and even rows, a single row,
        // the last row, nothing at all, a band large enough to be split; then
        // rectangles with odd edges, at the right and left edges, and a tall one.
        struct Rect {
            int left, top, right, bottom;
        };
        const Rect changes[] = {{0, -1, -1, -1},     {0, 37, -1, 101},       {0, 200, -1, 201},
                                {0, 0, -1, 2},       {0, c.h - 1, -1, c.h},  {0, 50, -1, 50},
                                {0, 3, -1, c.h - 5}, {33, 37, 97, 101},      {c.w - 7, 10, c.w, 30},
                                {0, 60, 5, 64},      {100, 3, 300, c.h - 5}, {40, 40, 40, 80}};
        int64_t time = 1000;
        for (const Rect& r : changes) {
            SCOPED_TRACE("change " + std::to_string(r.left) + "," + std::to_string(r.top) + " to " +
                         std::to_string(r.right) + "," + std::to_string(r.bottom));
            const int right = r.right < 0 ? c.w : r.right;
            for (int y = std::max(r.top, 0); y < r.bottom; ++y) {
                const size_t at = (size_t(y) * size_t(c.w) + size_t(r.left)) * 4;
                std::memcpy(&screen.pixels[at], &other.pixels[at], size_t(right - r.left) * 4);
            }
            f.captureTime = time += 33'333;
            f.changedLeft = r.left;
            f.changedTop = r.top;
            f.changedRight = r.right;
            f.changedBottom = r.top < 0 ? -1 : r.bottom;
            Bytes out;
            bool key = false;
            ASSERT_TRUE(encoder.encode(f, false, out, key));
            // The encoder's own converter agrees with swscale to one code
            // value; a stale or misplaced band would be far off.
            const Bytes got = inputPlanes(encoder);
            const Bytes want = referencePlanes(screen.pixels, c.w, c.h, format);
            ASSERT_EQ(got.size(), want.size());
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                worst = std::max(worst, std::abs(got[i] - want[i]));
            }
            EXPECT_LE(worst, 1);
        }
    }
}

TEST(CapturedFrame, ChangesOfSkippedFramesAddUp) {
    // Rectangles as left, top, right, bottom; bottom -1: everything; right
    // -1: whole rows.
    struct Rect {
        int left, top, right, bottom;
    };
    struct Case {
        Rect a, b, want;
    };
    for (const Case c : {
             Case{{10, 10, 50, 20}, {30, 30, 90, 40}, {10, 10, 90, 40}},
             Case{{30, 30, 90, 40}, {10, 10, 50, 20}, {10, 10, 90, 40}},
             Case{{0, 0, -1, -1}, {30, 30, 90, 40}, {0, 0, -1, -1}},
             Case{{10, 10, 50, 20}, {0, 0, -1, -1}, {10, 0, 50, -1}},
             Case{{10, 10, -1, 20}, {30, 30, 90, 40}, {0, 10, -1, 40}},
             Case{{0, 5, 0, 5}, {30, 30, 90, 40}, {30, 30, 90, 40}},
             Case{{10, 10, 50, 20}, {0, 7, 0, 7}, {10, 10, 50, 20}},
         }) {
        CapturedFrame a;
        a.changedLeft = c.a.left;
        a.changedTop = c.a.top;
        a.changedRight = c.a.right;
        a.changedBottom = c.a.bottom;
        CapturedFrame b;
        b.changedLeft = c.b.left;
        b.changedTop = c.b.top;
        b.changedRight = c.b.right;
        b.changedBottom = c.b.bottom;
        qvhc::mergeChanged(a, b);
        EXPECT_EQ(b.changedTop, c.want.top);
        EXPECT_EQ(b.changedBottom, c.want.bottom);
        if (c.want.bottom >= 0) {
            EXPECT_EQ(b.changedLeft, c.want.left);
            EXPECT_EQ(b.changedRight, c.want.right);
        }
    }
}

TEST_P(H264Path, ProbingIsSilentAndOnlyErrorsAreLoggedAfterwards) {
    // Failing candidates (no NVIDIA device here) and x264's own start-up
    // chatter would all land on the application's stderr.
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), 2);
    {
        VideoEncoder encoder(qvhc::SystemClock::instance(),
                             {{{"hevc_nvenc", true}}, {{"h264_nvenc", true}, {GetParam(), false}}});
        EXPECT_TRUE(encoder.open(64, 48, 30, 1'000'000, true));
        EXPECT_EQ(encoder.name(), GetParam());
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(std::ftell(capture), 0L);
    std::fclose(capture);
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
}

// The changed rectangle becomes x264's hint that every macroblock outside it
// is unchanged. A hint off by a macroblock would leave a stale block in the
// picture; FFmpeg's decoder shows what a client would see.
TEST(VideoEncoder, HintedFramesDecodeToTheCapturedPictures) {
    VideoEncoder encoder(qvhc::SystemClock::instance(), {{}, {{"x264", false}}});
    ASSERT_TRUE(encoder.open(320, 240, 30, 4'000'000, false));
    SourcePicture screen(320, 240);
    qvtest::TestDecoder decoder(false);
    std::vector<qvtest::Picture> pictures;
    CapturedFrame f = screen.frame(0, 1000);
    Bytes out;
    bool key = false;
    ASSERT_TRUE(encoder.encode(f, false, out, key));
    ASSERT_TRUE(decoder.decode(out, pictures));
    // Rectangles as left, top, right, bottom (right -1: whole rows): inside
    // one macroblock, across macroblock edges, at the right and bottom
    // edges, whole rows, nothing at all, and one pixel.
    struct Rect {
        int left, top, right, bottom;
    };
    const Rect changes[] = {{18, 20, 30, 28},  {15, 15, 17, 17}, {300, 200, 320, 240},
                            {0, 100, -1, 117}, {40, 40, 40, 40}, {161, 161, 162, 162},
                            {100, 31, 260, 33}};
    int64_t time = 1000;
    int phase = 0;
    for (const Rect& r : changes) {
        SCOPED_TRACE("change " + std::to_string(r.left) + "," + std::to_string(r.top) + " to " +
                     std::to_string(r.right) + "," + std::to_string(r.bottom));
        // Each change paints black and white squares into the rectangle, off
        // the macroblock grid and the other way round from the change before,
        // so that a stale block is far off.
        ++phase;
        const int right = r.right < 0 ? 320 : r.right;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < right; ++x) {
                const uint8_t v = ((x + 3) / 8 + (y + 5) / 8 + phase) % 2 ? 255 : 0;
                std::memset(&screen.pixels[(size_t(y) * 320 + size_t(x)) * 4], v, 3);
            }
        }
        f.captureTime = time += 33'333;
        f.changedLeft = r.left;
        f.changedTop = r.top;
        f.changedRight = r.right;
        f.changedBottom = r.bottom;
        ASSERT_TRUE(encoder.encode(f, false, out, key));
        EXPECT_FALSE(key);
        pictures.clear();
        ASSERT_TRUE(decoder.decode(out, pictures));
        ASSERT_EQ(pictures.size(), 1u);
        // Compared block by block, so one stale block cannot hide in the mean.
        const qvtest::Picture want = qvtest::expectedYuv709(screen.pixels, 320, 240);
        for (int by = 0; by < 240; by += 16) {
            for (int bx = 0; bx < 320; bx += 16) {
                Bytes got, expected;
                for (int y = by; y < by + 16; ++y) {
                    const size_t at = size_t(y) * 320 + size_t(bx);
                    got.insert(got.end(), &pictures[0].y[at], &pictures[0].y[at] + 16);
                    expected.insert(expected.end(), &want.y[at], &want.y[at] + 16);
                }
                EXPECT_GT(qvtest::psnr(got, expected), 28.0) << "block " << bx << "," << by;
            }
        }
    }
}
