// The whole picture path over a real X server: what an X client draws on a
// private Xvfb is what a paired device's snapshot shows, through the real
// host (X11 capture, encoder, control channel) and the device command line.
#include <gtest/gtest.h>

#include <QProcess>
#include <cmath>
#include <csignal>

#include "support/headless_host.h"
#include "support/private_xvfb.h"

// Xlib's macros must come after the test framework and Qt.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// A private Xvfb of the picture's size.
struct Xvfb : test::PrivateXvfb {
    Xvfb() : PrivateXvfb(QStringLiteral("%1x%2").arg(kWidth).arg(kHeight)) {}
};

// Colour, gradients and sharp edges, as packed RGB.
Bytes testPicture() {
    Bytes rgb(std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* px = &rgb[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
            const bool box =
                x > kWidth / 4 && x < kWidth / 2 && y > kHeight / 3 && y < 2 * kHeight / 3;
            px[0] = box ? 200 : std::uint8_t(x * 255 / kWidth);
            px[1] = box ? 40 : std::uint8_t(y * 255 / kHeight);
            px[2] = box ? 90 : std::uint8_t((x + y) / 4);
        }
    }
    return rgb;
}

// Puts the picture on the root window, as any X client could.
bool draw(const QString& displayName, const Bytes& rgb) {
    Display* display = XOpenDisplay(displayName.toLatin1().constData());
    if (!display)
        return false;
    std::vector<char> bgra(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight; ++i) {
        bgra[i * 4 + 0] = char(rgb[i * 3 + 2]);
        bgra[i * 4 + 1] = char(rgb[i * 3 + 1]);
        bgra[i * 4 + 2] = char(rgb[i * 3 + 0]);
        bgra[i * 4 + 3] = char(255);
    }
    const Window root = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root, 0, nullptr);
    XImage* image = XCreateImage(display, DefaultVisual(display, 0), 24, ZPixmap, 0, bgra.data(),
                                 kWidth, kHeight, 32, kWidth * 4);
    XPutImage(display, root, gc, image, 0, 0, 0, 0, kWidth, kHeight);
    image->data = nullptr;
    XDestroyImage(image);
    XFreeGC(display, gc);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// The PNG's pixels as packed RGB, read by ffmpeg rather than by our own code.
Bytes readPng(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ffmpeg.waitForFinished(20000);
    const QByteArray data = ffmpeg.readAllStandardOutput();
    return Bytes(data.begin(), data.end());
}

double psnr(const Bytes& a, const Bytes& b) {
    double squared = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
    }
    const double mse = squared / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(X11Snapshot, TheDevicesSnapshotShowsWhatAnXClientDrew) {
    Xvfb xvfb;
    ASSERT_FALSE(xvfb.display.isEmpty()) << "Xvfb did not start";
    const Bytes picture = testPicture();
    ASSERT_TRUE(draw(xvfb.display, picture));

    const quint16 port = test::freePort();
    test::UserFolders folders;
    QProcessEnvironment environment = folders.environment(port);
    environment.insert("DISPLAY", xvfb.display);
    environment.remove("QVHC_CAPTURE");
    test::HeadlessHost host(environment);
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("on TCP port %1").arg(port)))
        << host.output.toStdString();
    test::pairDevice(host, port, folders.dir.filePath("device"));

    const QString png = folders.dir.filePath("snapshot.png");
    const test::Finished view = host.run(
        test::kDevice, {"view", QStringLiteral("127.0.0.1:%1").arg(port), "--snapshot", png}, 30s);
    ASSERT_EQ(view.exitCode, 0) << view.output.toStdString();
    const Bytes shown = readPng(png);
    ASSERT_EQ(shown.size(), picture.size()) << "the snapshot is not " << kWidth << "x" << kHeight;
    EXPECT_GE(psnr(shown, picture), 30.0);
}

}  // namespace
}  // namespace qv
