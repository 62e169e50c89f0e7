// The X11 display source under a real Xvfb with two RandR monitors: "main"
// (primary, 960x600 at root 640,0) and "left" (640x480 at root 0,0).
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "host_core_library.h"
#include "test_decoder.h"
#include "x11/x11_capture.h"
#include "xvfb_server.h"

// Xlib's macros (None, Bool, Status ...) must come after the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrender.h>

using namespace qvtest;

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Draws known pictures on the root window and moves the pointer: the
// "user" of the X server in these tests.
class XClient {
public:
    XClient() : display_(XOpenDisplay(nullptr)) {}
    ~XClient() {
        if (display_) {
            XCloseDisplay(display_);
        }
    }
    bool ok() const { return display_ != nullptr; }

    void draw(int rootX, int rootY, const std::vector<uint8_t>& bgra, int w, int h) {
        Window root = DefaultRootWindow(display_);
        GC gc = XCreateGC(display_, root, 0, nullptr);
        std::vector<char> copy(bgra.begin(), bgra.end());
        XImage* image = XCreateImage(display_, DefaultVisual(display_, 0), 24, ZPixmap, 0,
                                     copy.data(), unsigned(w), unsigned(h), 32, w * 4);
        XPutImage(display_, root, gc, image, 0, 0, rootX, rootY, unsigned(w), unsigned(h));
        image->data = nullptr;
        XDestroyImage(image);
        XFreeGC(display_, gc);
        XSync(display_, False);
    }

    // Makes a 2x1 cursor from premultiplied ARGB pixels the root window's cursor.
    void setRootCursor(uint32_t left, uint32_t right) {
        Window root = DefaultRootWindow(display_);
        Pixmap pixmap = XCreatePixmap(display_, root, 2, 1, 32);
        uint32_t pixels[2] = {left, right};
        XImage* image = XCreateImage(display_, nullptr, 32, ZPixmap, 0,
                                     reinterpret_cast<char*>(pixels), 2, 1, 32, 8);
        GC gc = XCreateGC(display_, pixmap, 0, nullptr);
        XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, 2, 1);
        image->data = nullptr;
        XDestroyImage(image);
        XFreeGC(display_, gc);
        XRenderPictFormat* format = XRenderFindStandardFormat(display_, PictStandardARGB32);
        ::Picture picture = XRenderCreatePicture(display_, pixmap, format, 0, nullptr);
        Cursor cursor = XRenderCreateCursor(display_, picture, 1, 0);
        XDefineCursor(display_, root, cursor);
        XRenderFreePicture(display_, picture);
        XFreePixmap(display_, pixmap);
        XFreeCursor(display_, cursor);
        XSync(display_, False);
    }

    void movePointer(int rootX, int rootY) {
        XTestFakeMotionEvent(display_, 0, rootX, rootY, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// A picture with colour, gradients and sharp edges.
std::vector<uint8_t> testPicture(int w, int h, int seed) {
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const bool box = x > w / 4 && x < w / 2 && y > h / 3 && y < 2 * h / 3;
            px[0] = box ? 30 : uint8_t(x * 255 / w);
            px[1] = box ? 200 : uint8_t(y * 255 / h);
            px[2] = box ? 60 : uint8_t((seed * 40 + (x + y) / 4) & 0xFF);
            px[3] = 255;
        }
    }
    return p;
}

class X11CaptureTest : public XvfbSuite {
protected:
    void SetUp() override {
        XvfbSuite::SetUp();
        if (HasFatalFailure())
            return;
        unsetenv("QVHC_CAPTURE");
        Deliveries::clear();
    }
    void TearDown() override { lib.stop(); }

    HostCoreLibrary& lib = HostCoreLibrary::get();
};

}  // namespace

TEST_F(X11CaptureTest, DisplaysListsBothMonitorsRelativeToThePrimary) {
    const std::string want = R"([{"id":0,"x":0,"y":0,"width":960,"height":600,"primary":true},)"
                             R"({"id":1,"x":-640,"y":0,"width":640,"height":480,"primary":false}])";
    const int32_t length = int32_t(want.size());
    std::vector<char> buf(want.size() + 8, 'Z');

    EXPECT_EQ(lib.displays(nullptr, 0), length + 1);
    // Exactly the length is one byte short (no room for the zero): nothing written.
    EXPECT_EQ(lib.displays(buf.data(), length), length + 1);
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_EQ(lib.displays(buf.data(), length + 1), length);
    EXPECT_EQ(std::string(buf.data()), want);
}

TEST_F(X11CaptureTest, KnownPictureIsCapturedEncodedAndDecodedIntact) {
    XClient client;
    ASSERT_TRUE(client.ok());
    const auto picture = testPicture(640, 480, 1);
    client.draw(0, 0, picture, 640, 480);

    int32_t w = 0, h = 0, hevc = -1, id = -1;
    ASSERT_EQ(
        lib.start(1920, 1080, 30, 8'000'000, 0, 1, Deliveries::callback(), &w, &h, &hevc, &id), 1);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    lib.stop();

    TestDecoder decoder(false);
    std::vector<qvtest::Picture> pictures;
    const auto packets = Deliveries::videoPackets();
    ASSERT_TRUE(packets[0].keyframe);
    ASSERT_TRUE(decoder.decode(packets[0].stream, pictures));
    ASSERT_EQ(pictures.size(), 1u);
    const qvtest::Picture want = expectedYuv709(picture, 640, 480);
    EXPECT_GE(psnr(pictures[0].y, want.y), 35.0);
    EXPECT_GE(psnr(pictures[0].u, want.u), 35.0);
    EXPECT_GE(psnr(pictures[0].v, want.v), 35.0);
}

TEST_F(X11CaptureTest, UnknownDisplayIdFallsBackToThePrimary) {
    int32_t w = 0, h = 0, hevc = -1, id = -1;
    ASSERT_EQ(
        lib.start(1920, 1080, 30, 8'000'000, 0, 5, Deliveries::callback(), &w, &h, &hevc, &id), 1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 600);
}

TEST_F(X11CaptureTest, CursorMovesGivePositionsInEncodedPixelsAndNoVideo) {
    XClient client;
    ASSERT_TRUE(client.ok());
    client.movePointer(640 + 500, 300);
    int32_t w = 0, h = 0, hevc = -1, id = -1;
    // Half scale: 960x600 is encoded as 480x300.
    ASSERT_EQ(lib.start(480, 300, 30, 4'000'000, 0, 0, Deliveries::callback(), &w, &h, &hevc, &id),
              1);
    ASSERT_EQ(w, 480);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_CURSOR_SHAPE, 1, 5000));
    // The first packet and, about 400 ms later, the idle keyframe; then quiet.
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 2, 5000));
    Deliveries::clear();

    // Three positions inside the monitor, with one on the left monitor
    // (outside the captured area) in between.
    client.movePointer(640 + 100, 200);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_CURSOR_POSITION, 1, 5000));
    client.movePointer(640 + 301, 41);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_CURSOR_POSITION, 2, 5000));
    client.movePointer(100, 100);
    sleepMs(100);
    client.movePointer(640 + 958, 598);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_CURSOR_POSITION, 3, 5000));
    sleepMs(100);
    std::vector<std::pair<int, int>> positions;
    int video = 0;
    for (const auto& d : Deliveries::snapshot()) {
        if (d.kind == QVHC_KIND_CURSOR_POSITION) {
            positions.emplace_back(d.data[0] | d.data[1] << 8, d.data[2] | d.data[3] << 8);
        }
        video += d.kind == QVHC_KIND_VIDEO;
    }
    const std::vector<std::pair<int, int>> want = {{50, 100}, {150, 20}, {479, 299}};
    EXPECT_EQ(positions, want);
    EXPECT_EQ(video, 0) << "a cursor-only change produced video";

    // Real content changes still do.
    client.draw(640, 0, testPicture(200, 100, 2), 200, 100);
    EXPECT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 2000));
}

namespace {

// Access bits of the System V segments this process created.
std::vector<int> ownSegmentModes() {
    std::vector<int> modes;
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, id, perms, size;
        long cpid = 0;
        fields >> key >> id >> perms >> size >> cpid;
        if (cpid == getpid()) {
            // The kernel adds its own flags (such as "marked for removal") above the access bits.
            modes.push_back(std::stoi(perms, nullptr, 8) & 0777);
        }
    }
    return modes;
}

// Captures the "left" monitor once and compares it byte for byte with what
// was drawn there.
void expectExactCapture(qvhc::X11Capture& capture, const std::vector<uint8_t>& drawn) {
    qvhc::CapturedFrame frame;
    ASSERT_EQ(capture.acquire(100, &frame), 1);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    size_t mismatches = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint8_t* got = frame.pixels + size_t(y) * size_t(frame.stride) + size_t(x) * 4;
            const uint8_t* want = &drawn[(size_t(y) * 640 + size_t(x)) * 4];
            mismatches += std::memcmp(got, want, 3) != 0;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace

TEST_F(X11CaptureTest, SharedMemoryIsPrivateAndPlainGetImageServesWithoutIt) {
    const auto picture = testPicture(640, 480, 3);
    {
        XClient client;
        ASSERT_TRUE(client.ok());
        client.draw(0, 0, picture, 640, 480);
        qvhc::X11Capture capture(1);
        ASSERT_TRUE(capture.open());
        EXPECT_TRUE(capture.usesShm());
        EXPECT_EQ(ownSegmentModes(), std::vector<int>{0600});
        expectExactCapture(capture, picture);
        // Nothing drawn since: nothing new.
        qvhc::CapturedFrame frame;
        EXPECT_EQ(capture.acquire(50, &frame), 0);

        // A change at columns 30..229, rows 101..150 is fetched as a band of
        // even rows into the kept picture, which then equals the whole screen.
        auto changed = picture;
        const auto patch = testPicture(200, 50, 4);
        client.draw(30, 101, patch, 200, 50);
        for (int r = 0; r < 50; ++r) {
            std::memcpy(&changed[(size_t(101 + r) * 640 + 30) * 4], &patch[size_t(r) * 200 * 4],
                        200 * 4);
        }
        ASSERT_EQ(capture.acquire(1000, &frame), 1);
        EXPECT_EQ(frame.changedLeft, 30);
        EXPECT_EQ(frame.changedTop, 100);
        EXPECT_EQ(frame.changedRight, 230);
        EXPECT_EQ(frame.changedBottom, 152);
        size_t mismatches = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                mismatches +=
                    std::memcmp(frame.pixels + size_t(y) * size_t(frame.stride) + size_t(x) * 4,
                                &changed[(size_t(y) * 640 + size_t(x)) * 4], 3) != 0;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
    EXPECT_TRUE(ownSegmentModes().empty());

    XvfbServer noShm("--no-shm 640x480");
    ASSERT_TRUE(noShm.ok());
    const std::string mainDisplay = getenv("DISPLAY");
    setenv("DISPLAY", noShm.name().c_str(), 1);
    {
        XClient client;
        ASSERT_TRUE(client.ok());
        client.draw(0, 0, picture, 640, 480);
        qvhc::X11Capture capture(1);
        const bool opened = capture.open();
        setenv("DISPLAY", mainDisplay.c_str(), 1);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(capture.usesShm());
        expectExactCapture(capture, picture);
    }
    setenv("DISPLAY", mainDisplay.c_str(), 1);
}

TEST_F(X11CaptureTest, LostServerNeitherEndsTheProcessNorHangsTheSession) {
    XvfbServer doomed("640x480");
    ASSERT_TRUE(doomed.ok());
    const std::string mainDisplay = getenv("DISPLAY");
    setenv("DISPLAY", doomed.name().c_str(), 1);
    int32_t w = 0, h = 0, hevc = -1, id = -1;
    const int32_t started =
        lib.start(640, 480, 30, 2'000'000, 0, -1, Deliveries::callback(), &w, &h, &hevc, &id);
    ASSERT_EQ(started, 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    doomed.stop(SIGKILL);
    // The worker sees the loss, backs off and keeps failing to reopen.
    sleepMs(700);
    lib.stop();
    EXPECT_STREQ(lib.encoderName(), "");
    // No server at all: an empty list. (Not the dead server's name: a test
    // running in parallel may already have a new server on that number.)
    setenv("DISPLAY", "", 1);
    char buf[16] = {};
    EXPECT_EQ(lib.displays(buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "[]");
    setenv("DISPLAY", mainDisplay.c_str(), 1);
}

TEST_F(X11CaptureTest, CursorImageArrivesWithStraightAlpha) {
    XClient client;
    ASSERT_TRUE(client.ok());
    int32_t w = 0, h = 0, hevc = -1, id = -1;
    ASSERT_EQ(
        lib.start(1920, 1080, 30, 2'000'000, 0, 0, Deliveries::callback(), &w, &h, &hevc, &id), 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_CURSOR_SHAPE, 1, 5000));
    // Half-transparent orange and fully transparent, premultiplied as X keeps them.
    client.setRootCursor(0x80402000, 0x00000000);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_CURSOR_SHAPE, 2, 5000));
    lib.stop();
    std::vector<uint8_t> shape;
    for (const auto& d : Deliveries::snapshot()) {
        if (d.kind == QVHC_KIND_CURSOR_SHAPE) {
            shape = d.data;
        }
    }
    const std::vector<uint8_t> want = {2,   0,  1, 0,   1, 0, 0, 0,  // 2x1, hotspot (1, 0)
                                       128, 64, 0, 128,              // straight R, G, B, A
                                       0,   0,  0, 0};
    EXPECT_EQ(shape, want);
}

TEST_F(X11CaptureTest, ModeChangeOrLostServerFailsAcquireUntilReopened) {
    const std::string mainDisplay = getenv("DISPLAY");
    auto acquireSettled = [](qvhc::X11Capture& capture) {
        qvhc::CapturedFrame frame;
        int32_t rc = 0;
        for (int i = 0; i < 50 && rc == 0; ++i) {
            rc = capture.acquire(50, &frame);
        }
        return rc;
    };
    XvfbServer own("800x600");
    ASSERT_TRUE(own.ok());
    setenv("DISPLAY", own.name().c_str(), 1);
    qvhc::X11Capture capture(-1);
    ASSERT_TRUE(capture.open());
    EXPECT_EQ(capture.width(), 800);
    EXPECT_EQ(acquireSettled(capture), 1);

    // The screen shrinks (xrandr complains that its output no longer fits,
    // but the screen size does change).
    ASSERT_NE(std::system("xrandr --fb 640x480 >/dev/null 2>&1; true"), -1);
    EXPECT_EQ(acquireSettled(capture), -1);
    ASSERT_TRUE(capture.open());
    EXPECT_EQ(capture.width(), 640);
    EXPECT_EQ(capture.height(), 480);
    EXPECT_EQ(acquireSettled(capture), 1);

    own.stop(SIGKILL);
    EXPECT_EQ(acquireSettled(capture), -1);
    XvfbServer replacement("320x240");
    ASSERT_TRUE(replacement.ok());
    setenv("DISPLAY", replacement.name().c_str(), 1);
    ASSERT_TRUE(capture.open());
    EXPECT_EQ(capture.width(), 320);
    EXPECT_EQ(acquireSettled(capture), 1);
    setenv("DISPLAY", mainDisplay.c_str(), 1);
}
