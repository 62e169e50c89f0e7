// Window capture through the built library and the real session, on a
// 1920x1080 Xvfb managed by openbox: the windows are qv_test_window
// processes painting a known pattern, and FFmpeg's own decoder reads what
// the session sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "host_core_library.h"
#include "test_decoder.h"
#include "window_desktop.h"
#include "window_pattern.h"

using namespace qvtest;

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The first keyframe after `from` deliveries, decoded alone.
bool decodeKeyframe(size_t from, qvtest::Picture* out) {
    const std::vector<VideoPacket> packets = Deliveries::videoPackets();
    for (size_t i = from; i < packets.size(); ++i) {
        if (packets[i].keyframe) {
            TestDecoder decoder(false);
            std::vector<qvtest::Picture> pictures;
            if (!decoder.decode(packets[i].stream, pictures) || pictures.size() != 1) {
                return false;
            }
            *out = pictures[0];
            return true;
        }
    }
    return false;
}

// The rectangle [left, right) x [top, bottom) of one plane.
std::vector<uint8_t> crop(const std::vector<uint8_t>& plane, int stride, int left, int top,
                          int right, int bottom) {
    std::vector<uint8_t> out;
    for (int y = top; y < bottom; ++y) {
        out.insert(out.end(), plane.begin() + y * stride + left,
                   plane.begin() + y * stride + right);
    }
    return out;
}

// A BGRA picture scaled as the encoder scales a frame of another size.
std::vector<uint8_t> scaled(const std::vector<uint8_t>& bgra, int w, int h, int toW, int toH) {
    std::vector<uint8_t> out(size_t(toW) * size_t(toH) * 4);
    SwsContext* s = sws_getContext(w, h, AV_PIX_FMT_BGRA, toW, toH, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {w * 4, 0, 0, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {toW * 4, 0, 0, 0};
    sws_scale(s, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(s);
    return out;
}

size_t eventCount() {
    size_t n = 0;
    for (const Delivery& d : Deliveries::snapshot()) {
        n += d.kind == QVHC_KIND_EVENT ? 1 : 0;
    }
    return n;
}

class WindowCaptureTest : public WindowDesktopSuite {
protected:
    void SetUp() override {
        WindowDesktopSuite::SetUp();
        Deliveries::clear();
    }
    void TearDown() override { lib.stop(); }

    bool start(const TestWindow& w, int32_t* width, int32_t* height) {
        int32_t hevc = -1;
        return lib.startWindow(int64_t(w.id()), 1920, 1080, 30, 8'000'000, 0,
                               Deliveries::callback(), width, height, &hevc) == 1 &&
               hevc == 0;
    }

    HostCoreLibrary& lib = HostCoreLibrary::get();
};

}  // namespace

TEST_F(WindowCaptureTest, StreamsTheWindowsOwnPixelsWhereAnotherWindowCoversIt) {
    TestWindow window(
        {"--title", "Captured", "--at", "200,150", "--size", "640x480", "--seed", "3"});
    ASSERT_TRUE(window.ok());
    TestWindow cover(
        {"--title", "Cover", "--at", "500,300", "--size", "500x400", "--colour", "ff00ff"});
    ASSERT_TRUE(cover.ok());
    // The part of the window under the cover, in the window's own pixels.
    WindowPlace w, c;
    ASSERT_TRUE(eventually([&] {
        w = windowPlace(window.id());
        c = windowPlace(cover.id());
        return w.clientX == 201 && c.x == 500;
    }));
    const int left = c.x - w.clientX;
    const int top = c.y - w.clientY;
    ASSERT_GT(left, 0);
    ASSERT_LT(left, 600);
    ASSERT_LT(top, 440);

    int32_t width = 0, height = 0;
    ASSERT_TRUE(start(window, &width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));

    qvtest::Picture picture;
    ASSERT_TRUE(decodeKeyframe(0, &picture));
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    const qvtest::Picture want = expectedYuv709(windowPattern(640, 480, 3), 640, 480);
    // The pattern's red ramp wraps every 85 pixels: sharp for 4:2:0 chroma.
    EXPECT_GE(psnr(picture.y, want.y), 35.0);
    EXPECT_GE(psnr(picture.u, want.u), 30.0);
    EXPECT_GE(psnr(picture.v, want.v), 30.0);
    // Under the cover too: the window's pattern, not the cover's magenta.
    EXPECT_GE(
        psnr(crop(picture.y, 640, left, top, 640, 480), crop(want.y, 640, left, top, 640, 480)),
        35.0);
}

TEST_F(WindowCaptureTest, ResizedWindowKeepsTheEncodedSizeAndIsRescaled) {
    TestWindow window(
        {"--title", "Resized", "--at", "100,100", "--size", "640x480", "--seed", "1"});
    ASSERT_TRUE(window.ok());
    int32_t width = 0, height = 0;
    ASSERT_TRUE(start(window, &width, &height));
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));

    ASSERT_EQ(
        std::system(
            ("xdotool windowsize --sync " + std::to_string(window.id()) + " 800 500").c_str()),
        0);
    ASSERT_TRUE(eventually([&] { return windowPlace(window.id()).clientWidth == 800; }));
    // Time for the client to paint its new size, then a clean picture of it.
    sleepMs(300);
    const size_t before = Deliveries::videoPackets().size();
    lib.keyframe();
    qvtest::Picture picture;
    ASSERT_TRUE(eventually([&] { return decodeKeyframe(before, &picture); }, 5000));
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    const qvtest::Picture want =
        expectedYuv709(scaled(windowPattern(800, 500, 1), 800, 500, 640, 480), 640, 480);
    EXPECT_GE(psnr(picture.y, want.y), 28.0);
}

TEST_F(WindowCaptureTest, DestroyedWindowIsReportedOnceWhileTheSessionRuns) {
    TestWindow window({"--title", "Closing", "--size", "400x300"});
    ASSERT_TRUE(window.ok());
    int32_t width = 0, height = 0;
    ASSERT_TRUE(start(window, &width, &height));
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    EXPECT_EQ(eventCount(), 0u);

    window.kill();
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_EVENT, 1, 5000));
    sleepMs(600);
    EXPECT_EQ(eventCount(), 1u);
    for (const Delivery& d : Deliveries::snapshot()) {
        if (d.kind == QVHC_KIND_EVENT) {
            EXPECT_EQ(std::string(d.data.begin(), d.data.end()), "windowClosed");
        }
    }
    EXPECT_STRNE(lib.encoderName(), "");
}

TEST_F(WindowCaptureTest, MinimisedWindowIsShownWithoutFocusAndCaptured) {
    TestWindow window({"--title", "Minimised", "--size", "320x240", "--seed", "5"});
    TestWindow other({"--title", "Other", "--size", "300x200"});
    ASSERT_TRUE(window.ok() && other.ok());
    ASSERT_EQ(std::system(("xdotool windowminimize --sync " + std::to_string(window.id())).c_str()),
              0);
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(other.id())).c_str()),
              0);

    int32_t width = 0, height = 0;
    ASSERT_TRUE(start(window, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(commandOutput("xdotool getactivewindow"), std::to_string(other.id()) + "\n");
    EXPECT_NE(
        commandOutput("xprop -id " + std::to_string(window.id()) + " WM_STATE").find("Normal"),
        std::string::npos);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    sleepMs(300);
    const size_t before = Deliveries::videoPackets().size();
    lib.keyframe();
    qvtest::Picture picture;
    ASSERT_TRUE(eventually([&] { return decodeKeyframe(before, &picture); }, 5000));
    const qvtest::Picture want = expectedYuv709(windowPattern(320, 240, 5), 320, 240);
    EXPECT_GE(psnr(picture.y, want.y), 35.0);
}

TEST_F(WindowCaptureTest, PressBringsTheCapturedWindowForwardAndLandsOnIt) {
    TestWindow window({"--title", "Target", "--at", "200,150", "--size", "640x480"});
    TestWindow cover(
        {"--title", "Cover", "--at", "300,250", "--size", "400x300", "--colour", "00ff00"});
    ASSERT_TRUE(window.ok() && cover.ok());
    ASSERT_TRUE(eventually([&] { return windowPlace(cover.id()).x == 300; }));
    const WindowPlace place = windowPlace(window.id());
    int32_t width = 0, height = 0;
    ASSERT_TRUE(start(window, &width, &height));
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    Deliveries::clear();

    // A point of the window that the cover hides, in encoded pixels (the
    // same as the window's own here).
    lib.pointer(300, 200, 1, width, height);
    lib.pointer(300, 200, 0, width, height);
    EXPECT_EQ(commandOutput("xdotool getactivewindow"), std::to_string(window.id()) + "\n");
    int x = -1, y = -1;
    std::sscanf(commandOutput("xdotool getmouselocation --shell").c_str(), "X=%d Y=%d", &x, &y);
    EXPECT_EQ(x, place.clientX + 300);
    EXPECT_EQ(y, place.clientY + 200);
    // The cursor is reported in the window's picture.
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_CURSOR_POSITION, 1, 3000));
    for (const Delivery& d : Deliveries::snapshot()) {
        if (d.kind == QVHC_KIND_CURSOR_POSITION) {
            EXPECT_EQ(d.data[0] | d.data[1] << 8, 300);
            EXPECT_EQ(d.data[2] | d.data[3] << 8, 200);
        }
    }
}

TEST_F(WindowCaptureTest, RefusedStartsLeaveNoSessionAndTheOutputsUntouched) {
    TestWindow window({"--title", "Refused", "--size", "300x200"});
    ASSERT_TRUE(window.ok());
    const int64_t id = int64_t(window.id());
    const struct {
        int64_t window;
        int32_t maxWidth;
        bool callback;
    } cases[] = {{0x1FFFFF00, 1920, true},
                 {0, 1920, true},
                 {-7, 1920, true},
                 {id, 0, true},
                 {id, 1920, false}};
    for (const auto& c : cases) {
        int32_t width = -5, height = -5, hevc = -5;
        EXPECT_EQ(
            lib.startWindow(c.window, c.maxWidth, 1080, 30, 8'000'000, 0,
                            c.callback ? Deliveries::callback() : nullptr, &width, &height, &hevc),
            0);
        EXPECT_EQ(width, -5);
        EXPECT_EQ(height, -5);
        EXPECT_EQ(hevc, -5);
        EXPECT_STREQ(lib.encoderName(), "");
    }
}
