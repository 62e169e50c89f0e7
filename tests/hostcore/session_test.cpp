// The capture session as the application drives it: through the exports of
// the loaded library, with the synthetic source on a virtual clock so that
// every timing rule is exact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host_core_library.h"
#include "synthetic/synthetic_capture.h"
#include "test_decoder.h"

using namespace qvtest;

namespace {

struct Started {
    int32_t result = -7;
    int32_t width = -7;
    int32_t height = -7;
    int32_t hevc = -7;
    int32_t displayId = -7;
};

class SessionTest : public ::testing::Test {
protected:
    HostCoreLibrary& lib = HostCoreLibrary::get();

    void SetUp() override { Deliveries::clear(); }
    void TearDown() override { lib.stop(); }

    Started start(int32_t maxW, int32_t maxH, int32_t fps, int64_t bitrate, int32_t hevc = 0,
                  qvhc_delivery_callback cb = Deliveries::callback()) {
        Started s;
        s.result = lib.start(maxW, maxH, fps, bitrate, hevc, -1, cb, &s.width, &s.height, &s.hevc,
                             &s.displayId);
        return s;
    }

    // Packets per second from the times the packets left the encoder.
    static double rate(const std::vector<VideoPacket>& packets) {
        if (packets.size() < 3) {
            return 0;
        }
        // The first interval is shortened by start-up; measure from the second packet.
        const double span = double(packets.back().sentTime - packets[1].sentTime);
        return double(packets.size() - 2) * 1e6 / span;
    }
};

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

TEST_F(SessionTest, StartReportsOutputsAndFirstPacketIsKeyframeWithParameterSets) {
    struct Case {
        int32_t hevc;
        const char* encoder;
    };
    for (const Case c : {Case{0, "x264"}, Case{1, "libx265"}}) {
        SCOPED_TRACE(c.encoder);
        Deliveries::clear();
        useSynthetic("320x240");
        const Started s = start(1920, 1080, 30, 2'000'000, c.hevc);
        ASSERT_EQ(s.result, 1);
        EXPECT_EQ(s.width, 320);
        EXPECT_EQ(s.height, 240);
        EXPECT_EQ(s.hevc, c.hevc);
        EXPECT_EQ(s.displayId, 0);
        EXPECT_STREQ(lib.encoderName(), c.encoder);
        ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 5, 10000));
        lib.stop();
        EXPECT_STREQ(lib.encoderName(), "");

        const auto packets = Deliveries::videoPackets();
        ASSERT_GE(packets.size(), 5u);
        EXPECT_TRUE(packets[0].keyframe);
        EXPECT_FALSE(packets[1].keyframe);
        TestDecoder decoder(c.hevc != 0);
        std::vector<Picture> pictures;
        for (const auto& p : packets) {
            EXPECT_LE(p.captureTime, p.sentTime);
            EXPECT_EQ(hasParameterSets(p.stream, c.hevc != 0), p.keyframe);
            ASSERT_TRUE(decoder.decode(p.stream, pictures));
        }
        ASSERT_EQ(pictures.size(), packets.size());
        EXPECT_EQ(pictures[0].width, 320);
        EXPECT_EQ(pictures[0].height, 240);
        EXPECT_EQ(pictures[0].colorspace, AVCOL_SPC_BT709);
        EXPECT_EQ(pictures[0].range, AVCOL_RANGE_MPEG);
    }
}

TEST_F(SessionTest, RefusedStartsLeaveOutputsAndSessionUntouched) {
    useSynthetic("320x240");
    struct Case {
        const char* what;
        int32_t maxW, maxH;
        bool callback;
        const char* size;
    };
    for (const Case c : {Case{"no callback", 640, 480, false, "320x240"},
                         Case{"zero width", 0, 480, true, "320x240"},
                         Case{"negative height", 640, -1, true, "320x240"},
                         Case{"source that cannot open", 640, 480, true, "320by240"}}) {
        SCOPED_TRACE(c.what);
        setenv("QVHC_SYNTHETIC_SIZE", c.size, 1);
        const Started s =
            start(c.maxW, c.maxH, 30, 1'000'000, 0, c.callback ? Deliveries::callback() : nullptr);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.width, -7);
        EXPECT_EQ(s.height, -7);
        EXPECT_EQ(s.hevc, -7);
        EXPECT_EQ(s.displayId, -7);
        EXPECT_STREQ(lib.encoderName(), "");
    }
    // Stop without a session, keyframe and bit rate without one: no effect.
    lib.stop();
    lib.keyframe();
    lib.setBitrate(1'000'000);
    sleepMs(50);
    EXPECT_TRUE(Deliveries::snapshot().empty());
}

TEST_F(SessionTest, EncodedSizeNeverEnlargesAndStaysEvenAndAtLeastTwo) {
    struct Case {
        const char* source;
        int32_t maxW, maxH, width, height;
    };
    for (const Case c : {Case{"3840x2160", 1920, 1200, 1920, 1080},
                         Case{"3840x2160", 1, 1200, 2, 2}, Case{"1001x701", 4000, 4000, 1000, 700},
                         Case{"640x480", 320, 1000, 320, 240}, Case{"1000x10", 100, 100, 100, 2}}) {
        SCOPED_TRACE(std::string(c.source) + " into " + std::to_string(c.maxW) + "x" +
                     std::to_string(c.maxH));
        useSynthetic(c.source, "still");
        const Started s = start(c.maxW, c.maxH, 30, 1'000'000);
        ASSERT_EQ(s.result, 1);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        lib.stop();
    }
}

TEST_F(SessionTest, FrameRateAndBitRateSetThePace) {
    struct Case {
        int32_t fps;
        int64_t bitrate;
        int sourceFps;
        double expected;
        size_t packets;
    };
    for (const Case c : {Case{60, 3'000'000, 120, 50, 40},     // one frame per 60,000 bit/s
                         Case{60, 1'000'000, 120, 30, 40},     // but never below 30
                         Case{20, 100'000, 60, 20, 25},        // below 30 the request holds
                         Case{0, 8'000'000, 60, 1, 5},         // clamped up to 1
                         Case{500, 20'000'000, 240, 120, 60},  // clamped down to 120
                         Case{60, 0, 120, 60, 40},             // no bit rate: 8,000,000
                         Case{60, -5, 120, 60, 40}}) {
        SCOPED_TRACE("fps " + std::to_string(c.fps) + " bitrate " + std::to_string(c.bitrate));
        Deliveries::clear();
        useSynthetic("160x120", "moving", c.sourceFps);
        ASSERT_EQ(start(640, 480, c.fps, c.bitrate).result, 1);
        ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, c.packets, 20000));
        lib.stop();
        EXPECT_NEAR(rate(Deliveries::videoPackets()), c.expected, c.expected * 0.03);
    }
}

TEST_F(SessionTest, StillPictureGetsBoundedRepeatsThenOneIdleKeyframe) {
    useSynthetic("320x240", "still");
    ASSERT_EQ(start(320, 240, 60, 4'000'000).result, 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 10000));
    // Virtual time runs many seconds ahead in this real-time pause.
    sleepMs(400);
    lib.stop();
    const auto packets = Deliveries::videoPackets();
    ASSERT_GE(packets.size(), 2u);
    EXPECT_TRUE(packets.front().keyframe);
    EXPECT_TRUE(packets.back().keyframe);
    // Everything between the first and the idle keyframe is a repeat.
    EXPECT_LE(packets.size() - 2, 8u);
    for (size_t i = 1; i + 1 < packets.size(); ++i) {
        EXPECT_FALSE(packets[i].keyframe);
    }
    const int64_t idleGap = packets.back().sentTime - packets[packets.size() - 2].sentTime;
    EXPECT_GT(idleGap, 400'000);
    EXPECT_LT(idleGap, 440'000);
    for (const auto& p : packets) {
        EXPECT_EQ(p.captureTime, packets.front().captureTime);
    }
}

TEST_F(SessionTest, KeyframeRequestIsHonouredAndEveryKeyframeCarriesParameterSets) {
    useSynthetic("320x240");
    ASSERT_EQ(start(320, 240, 30, 2'000'000).result, 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 5, 10000));
    lib.keyframe();
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 40, 10000));
    lib.stop();
    const auto packets = Deliveries::videoPackets();
    size_t keyframes = 0;
    for (size_t i = 1; i < packets.size(); ++i) {
        keyframes += packets[i].keyframe;
        EXPECT_EQ(hasParameterSets(packets[i].stream, false), packets[i].keyframe);
    }
    EXPECT_GE(keyframes, 1u);
}

TEST_F(SessionTest, CursorShapeIsScaledAndPositionsStayInsideWithoutRepeats) {
    struct Case {
        const char* cursor;
        bool positions;
    };
    for (const Case c : {Case{"inside", true}, Case{"outside", false}}) {
        SCOPED_TRACE(c.cursor);
        Deliveries::clear();
        useSynthetic("640x480", "moving", 60, c.cursor);
        const Started s = start(320, 240, 30, 2'000'000);
        ASSERT_EQ(s.result, 1);
        ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 30, 10000));
        lib.stop();
        std::vector<std::pair<int, int>> positions;
        int shapes = 0;
        for (const auto& d : Deliveries::snapshot()) {
            if (d.kind == QVHC_KIND_CURSOR_POSITION) {
                ASSERT_EQ(d.data.size(), 4u);
                positions.emplace_back(d.data[0] | d.data[1] << 8, d.data[2] | d.data[3] << 8);
            } else if (d.kind == QVHC_KIND_CURSOR_SHAPE) {
                ++shapes;
                // The 16x16 source cursor at half scale: 8x8, hotspot (1,1) -> (0,0).
                ASSERT_EQ(d.data.size(), 8u + 8 * 8 * 4);
                EXPECT_EQ(d.data[0] | d.data[1] << 8, 8);
                EXPECT_EQ(d.data[2] | d.data[3] << 8, 8);
                EXPECT_EQ(d.data[4] | d.data[5] << 8, 0);
                EXPECT_EQ(d.data[6] | d.data[7] << 8, 0);
                // Pixel (1,0) of the output is source pixel (2,0): transparent.
                EXPECT_EQ(d.data[8 + 1 * 4 + 3], 0);
                // Pixel (0,0) is the opaque black edge.
                EXPECT_EQ(d.data[8 + 3], 255);
            }
        }
        EXPECT_EQ(shapes, 1);
        EXPECT_EQ(!positions.empty(), c.positions);
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_LT(positions[i].first, s.width);
            EXPECT_LT(positions[i].second, s.height);
            if (i > 0) {
                EXPECT_NE(positions[i], positions[i - 1]);
            }
        }
    }
}

TEST_F(SessionTest, LostSourceIsReopenedAfterBackOffWithAKeyframe) {
    useSynthetic("320x240", "lost");
    ASSERT_EQ(start(320, 240, 30, 2'000'000).result, 1);
    // The source fails once at its 30th frame.
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 45, 10000));
    lib.stop();
    const auto packets = Deliveries::videoPackets();
    size_t gapAt = 0;
    for (size_t i = 1; i < packets.size(); ++i) {
        if (packets[i].captureTime - packets[i - 1].captureTime >= 250'000) {
            EXPECT_EQ(gapAt, 0u) << "more than one gap";
            gapAt = i;
        }
    }
    ASSERT_NE(gapAt, 0u);
    EXPECT_TRUE(packets[gapAt].keyframe);
    EXPECT_TRUE(hasParameterSets(packets[gapAt].stream, false));
    EXPECT_LT(packets[gapAt].captureTime - packets[gapAt - 1].captureTime, 400'000);
}

TEST_F(SessionTest, ClosedSourceReportsWindowClosedOnce) {
    useSynthetic("320x240", "closed", 60, "none");
    ASSERT_EQ(start(320, 240, 30, 2'000'000).result, 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_EVENT, 1, 10000));
    // Virtual time moves on for many 100 ms steps meanwhile.
    sleepMs(200);
    EXPECT_STRNE(lib.encoderName(), "");
    lib.stop();
    int events = 0;
    bool videoAfterEvent = false;
    for (const auto& d : Deliveries::snapshot()) {
        if (d.kind == QVHC_KIND_EVENT) {
            ++events;
            EXPECT_EQ(std::string(d.data.begin(), d.data.end()), "windowClosed");
        } else if (d.kind == QVHC_KIND_VIDEO && events > 0) {
            videoAfterEvent = true;
        }
    }
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(videoAfterEvent);
}

TEST_F(SessionTest, DecodedPictureMatchesTheSourceAt1080p) {
    useSynthetic("1920x1080");
    const Started s = start(1920, 1080, 60, 20'000'000);
    ASSERT_EQ(s.result, 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 8, 20000));
    lib.stop();
    TestDecoder decoder(false);
    std::vector<Picture> pictures;
    for (const auto& p : Deliveries::videoPackets()) {
        ASSERT_TRUE(decoder.decode(p.stream, pictures));
    }
    ASSERT_GE(pictures.size(), 8u);
    std::vector<uint8_t> bgra(size_t(1920) * 1080 * 4);
    uint32_t previous = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& got = pictures[i];
        ASSERT_EQ(got.width, 1920);
        ASSERT_EQ(got.height, 1080);
        const uint32_t n = readFrameNumber(got);
        if (i > 0) {
            EXPECT_GT(n, previous);
        }
        previous = n;
        qvhc::SyntheticCapture::render(n, 1920, 1080, 1920 * 4, bgra.data());
        const Picture want = expectedYuv709(bgra, 1920, 1080);
        SCOPED_TRACE("frame " + std::to_string(n));
        EXPECT_GE(psnr(got.y, want.y), 35.0);
        EXPECT_GE(psnr(got.u, want.u), 35.0);
        EXPECT_GE(psnr(got.v, want.v), 35.0);
    }
}

namespace {

// Halves a plane by averaging 2x2 blocks.
std::vector<uint8_t> halve(const std::vector<uint8_t>& plane, int w, int h) {
    std::vector<uint8_t> out(size_t(w / 2) * size_t(h / 2));
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            const size_t a = size_t(2 * y) * size_t(w) + size_t(2 * x);
            const size_t b = a + size_t(w);
            out[size_t(y) * size_t(w / 2) + size_t(x)] =
                uint8_t((plane[a] + plane[a + 1] + plane[b] + plane[b + 1] + 2) / 4);
        }
    }
    return out;
}

}  // namespace

TEST_F(SessionTest, DownscaledPictureMatchesTheSource) {
    useSynthetic("1280x720");
    const Started s = start(640, 400, 30, 8'000'000);
    ASSERT_EQ(s.result, 1);
    ASSERT_EQ(s.width, 640);
    ASSERT_EQ(s.height, 360);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 3, 20000));
    lib.stop();
    TestDecoder decoder(false);
    std::vector<Picture> pictures;
    for (const auto& p : Deliveries::videoPackets()) {
        ASSERT_TRUE(decoder.decode(p.stream, pictures));
    }
    ASSERT_GE(pictures.size(), 3u);
    // The first packet is the source's frame 0 (its number blocks are too
    // small to read at half size). Bilinear scaling against a 2x2 average:
    // close, not equal.
    std::vector<uint8_t> bgra(size_t(1280) * 720 * 4);
    qvhc::SyntheticCapture::render(0, 1280, 720, 1280 * 4, bgra.data());
    const Picture full = expectedYuv709(bgra, 1280, 720);
    EXPECT_GE(psnr(pictures[0].y, halve(full.y, 1280, 720)), 30.0);
    EXPECT_GE(psnr(pictures[0].u, halve(full.u, 640, 360)), 30.0);
    EXPECT_GE(psnr(pictures[0].v, halve(full.v, 640, 360)), 30.0);
}

// The application does not wait for a stop when the last viewer leaves, so
// the next start can open its source while the old session is still being
// torn down. That late stop must leave the new session's capture area alone:
// without it there are no cursor positions for the whole new session.
TEST_F(SessionTest, ALateStopLeavesTheNextSessionsCaptureAreaAlone) {
    useSynthetic("320x240", "moving", 60, "inside", false);
    setenv("QVHC_SYNTHETIC_CLOSE_DELAY_MS", "600", 1);
    ASSERT_EQ(start(320, 240, 30, 2'000'000).result, 1);

    std::thread lateStop([this] { lib.stop(); });
    // The stop has taken the session once the encoder name is gone; its
    // source then takes 600 ms to close.
    for (int i = 0; i < 2000 && std::strcmp(lib.encoderName(), "") != 0; ++i) {
        sleepMs(1);
    }
    ASSERT_STREQ(lib.encoderName(), "");
    unsetenv("QVHC_SYNTHETIC_CLOSE_DELAY_MS");
    const Started next = start(320, 240, 30, 2'000'000);
    lateStop.join();
    ASSERT_EQ(next.result, 1);

    Deliveries::clear();
    EXPECT_TRUE(Deliveries::waitFor(QVHC_KIND_CURSOR_POSITION, 2, 3000))
        << "the new session lost its capture area to the old session's stop";
}
