// A person at a device controls the PC: input sent by the device command
// line and by the viewer window reaches the host's X display, through the
// real host, its host core library and XTest. What happened is read with
// the X tools a person would use (xdotool, xev), not with our own code.
#include <gtest/gtest.h>

#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

#include "support/event_loop.h"
#include "support/headless_host.h"
#include "support/private_xvfb.h"
#include "support/qt_test_paths.h"

// Xlib's macros must come after the test framework and Qt.
#include <X11/Xlib.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::HeadlessHost;
using test::kDevice;
using test::PrivateXvfb;
using test::UserFolders;

// Where the pointer is on `display`, by xdotool.
QPoint pointerOn(const QString& display) {
    QProcess query;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    query.setProcessEnvironment(env);
    query.start("xdotool", {"getmouselocation", "--shell"});
    query.waitForFinished(5000);
    const QString text = QString::fromUtf8(query.readAllStandardOutput());
    const auto x = QRegularExpression("X=(\\d+)").match(text);
    const auto y = QRegularExpression("Y=(\\d+)").match(text);
    return x.hasMatch() && y.hasMatch() ? QPoint(x.captured(1).toInt(), y.captured(1).toInt())
                                        : QPoint(-1, -1);
}

// Runs an X tool on `display` while the loop keeps turning.
void onDisplay(const QString& display, const QString& program, const QStringList& arguments) {
    QProcess tool;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    test::runUntil([&] { return tool.state() == QProcess::NotRunning; }, 10s);
}

// The modifier and button state of `display`'s core pointer, as the X server
// reports it to any client (ControlMask, ShiftMask, Button1Mask ...).
unsigned heldOn(const QString& display) {
    Display* d = XOpenDisplay(display.toUtf8().constData());
    if (!d)
        return ~0u;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask);
    XCloseDisplay(d);
    return mask;
}

// The host captures display A (640x480); the device sits on display B.
class InputEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hostDisplay.ok()) << hostDisplay.error.toStdString();
        ASSERT_TRUE(deviceDisplay.ok()) << deviceDisplay.error.toStdString();
        QProcessEnvironment env = folders.environment(port);
        env.insert("DISPLAY", hostDisplay.display);
        env.remove("QVHC_CAPTURE");
        // No session bus, so no accessibility bus: menus cannot be read.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        host = std::make_unique<HeadlessHost>(env);
        ASSERT_TRUE(host->waitForOutput("on TCP port")) << host->output.toStdString();
        test::pairDevice(*host, port, folders.dir.filePath("device"));
        // Clicks on the root window are reported by xev, as an X client sees them.
        auto xevEnv = QProcessEnvironment::systemEnvironment();
        xevEnv.insert("DISPLAY", hostDisplay.display);
        clicks.setProcessEnvironment(xevEnv);
        clicks.start("xev", {"-root", "-event", "button"});
        ASSERT_TRUE(clicks.waitForStarted());
    }
    void TearDown() override {
        clicks.kill();
        clicks.waitForFinished();
    }
    test::Finished device(const QStringList& arguments, const QString& display = {}) {
        QProcessEnvironment env = host->environment();
        env.insert("QUORLAVEN_DEVICE_HOME", folders.dir.filePath("device"));
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(kDevice, arguments);
        test::runUntil([&] { return run.state() == QProcess::NotRunning; }, 20s);
        return {run.exitCode(), QString::fromUtf8(run.readAll())};
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    // `view --window` on the device's display, until it shows the stream.
    testing::AssertionResult startViewerWindow(QProcess& viewer) {
        QProcessEnvironment env = host->environment();
        env.insert("QUORLAVEN_DEVICE_HOME", folders.dir.filePath("device"));
        env.insert("DISPLAY", deviceDisplay.display);
        viewer.setProcessEnvironment(env);
        viewer.setProcessChannelMode(QProcess::MergedChannels);
        viewer.start(kDevice, {"view", address(), "--window"});
        QString output;
        if (test::runUntil(
                [&] {
                    output += QString::fromUtf8(viewer.readAll());
                    return output.contains("Showing the stream in a window");
                },
                15s))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << output.toStdString();
    }

    PrivateXvfb hostDisplay{QStringLiteral("640x480")};
    PrivateXvfb deviceDisplay{QStringLiteral("1024x768")};
    quint16 port = test::freePort();
    UserFolders folders;
    std::unique_ptr<HeadlessHost> host;
    QProcess clicks;
};

TEST_F(InputEndToEnd, TheInputCommandMovesAndClicksOnTheHostsDisplay) {
    const test::Finished sent =
        device({"input", address(), "--move", "320,240", "--click", "--move", "100,50"});
    ASSERT_EQ(sent.exitCode, 0) << sent.output.toStdString();
    EXPECT_EQ(pointerOn(hostDisplay.display), QPoint(100, 50));
    ASSERT_TRUE(test::runUntil(
        [&] { return QString::fromUtf8(clicks.peek(1 << 16)).contains("ButtonRelease"); }));
    const QString seen = QString::fromUtf8(clicks.readAll());
    EXPECT_TRUE(seen.contains("ButtonPress")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("root:(320,240)")) << seen.toStdString();
}

// Without an accessibility bus a context-menu request still right-clicks
// where the device asked, so the menu opens in the picture; the device is
// told that no menu could be read.
TEST_F(InputEndToEnd, AContextMenuRequestWithoutAccessibilityStillRightClicks) {
    const test::Finished asked = device({"menu", address(), "--at", "200,150"});
    ASSERT_EQ(asked.exitCode, 0) << asked.output.toStdString();
    EXPECT_TRUE(asked.output.contains("No menu opened.")) << asked.output.toStdString();
    // The device says why: the host has no accessibility bus.
    EXPECT_TRUE(asked.output.contains("its session has no accessibility bus"))
        << asked.output.toStdString();
    ASSERT_TRUE(test::runUntil(
        [&] { return QString::fromUtf8(clicks.peek(1 << 16)).contains("ButtonRelease"); }));
    const QString seen = QString::fromUtf8(clicks.readAll());
    EXPECT_TRUE(seen.contains("button 3")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("root:(200,150)")) << seen.toStdString();
}

// The viewer window on the device's display: a click in it lands on the
// host's display at the point of the picture under it.
// The colour of one pixel of a PNG, by ImageMagick, as "srgb(r,g,b)".
QString pixelOf(const QString& png, int x, int y) {
    QProcess convert;
    convert.start("convert",
                  {png, "-format", QStringLiteral("%[pixel:p{%1,%2}]").arg(x).arg(y), "info:"});
    convert.waitForFinished(10000);
    return QString::fromUtf8(convert.readAllStandardOutput()).trimmed();
}

// Near #00c000, whatever the encoder's rounding did to it.
bool isGreen(const QString& pixel) {
    const auto m = QRegularExpression("srgb\\((\\d+),(\\d+),(\\d+)\\)").match(pixel);
    return m.hasMatch() && m.captured(1).toInt() < 40 && m.captured(2).toInt() > 150 &&
           m.captured(3).toInt() < 40;
}

TEST_F(InputEndToEnd, AClickInTheViewerWindowLandsAtTheMappedPoint) {
    onDisplay(hostDisplay.display, "xsetroot", {"-solid", "#00c000"});
    QProcess viewer;
    ASSERT_TRUE(startViewerWindow(viewer));
    // The window shows the host's green screen (the picture is letterboxed
    // in black); the screenshot stays in the build folder to look at.
    const QString shot = qv::test::qBinPath("../view-window.png");
    EXPECT_TRUE(test::runUntil(
        [&] {
            onDisplay(deviceDisplay.display, "import", {"-window", "root", shot});
            return isGreen(pixelOf(shot, 480, 270));
        },
        10s))
        << pixelOf(shot, 480, 270).toStdString();
    EXPECT_EQ(pixelOf(shot, 60, 270), "srgb(0,0,0)");

    // No window manager: the 960x540 window sits at (0,0); the 640x480
    // picture fills 720x540 of it from x = 120. Its point (480,270) is the
    // picture's (320,240).
    onDisplay(deviceDisplay.display, "xdotool", {"mousemove", "480", "270", "click", "1"});
    ASSERT_TRUE(test::runUntil(
        [&] { return QString::fromUtf8(clicks.peek(1 << 16)).contains("ButtonRelease"); }, 5s))
        << "no click reached the host's display";
    const QString seen = QString::fromUtf8(clicks.readAll());
    EXPECT_TRUE(seen.contains("root:(320,240)")) << seen.toStdString();
    EXPECT_EQ(pointerOn(hostDisplay.display), QPoint(320, 240));

    // Ctrl-C closes the window and stops the stream cleanly.
    ::kill(pid_t(viewer.processId()), SIGINT);
    ASSERT_TRUE(test::runUntil([&] { return viewer.state() == QProcess::NotRunning; }, 10s));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0) << QString::fromUtf8(viewer.readAll()).toStdString();
}

// Ctrl, Shift and the left button held in the viewer window are let go on
// the host's display when the viewer goes, whether it stops watching (Ctrl-C)
// or its connection simply drops (killed).
TEST_F(InputEndToEnd, WhatALeavingViewerHeldIsReleased) {
    constexpr unsigned kHeld = ControlMask | ShiftMask | Button1Mask;
    for (const int how : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(how == SIGKILL ? "connection dropped" : "stopped watching");
        QProcess viewer;
        ASSERT_TRUE(startViewerWindow(viewer));
        onDisplay(
            deviceDisplay.display, "xdotool",
            {"mousemove", "480", "270", "keydown", "ctrl", "keydown", "shift", "mousedown", "1"});
        EXPECT_TRUE(
            test::runUntil([&] { return (heldOn(hostDisplay.display) & kHeld) == kHeld; }, 5s))
            << "held on the host: " << std::hex << heldOn(hostDisplay.display);

        ::kill(pid_t(viewer.processId()), how);
        ASSERT_TRUE(test::runUntil([&] { return viewer.state() == QProcess::NotRunning; }, 10s));
        EXPECT_TRUE(test::runUntil([&] { return (heldOn(hostDisplay.display) & kHeld) == 0; }, 5s))
            << "still held on the host: " << std::hex << heldOn(hostDisplay.display);
        // Let go on the device's display too, for the next viewer.
        onDisplay(deviceDisplay.display, "xdotool",
                  {"keyup", "ctrl", "keyup", "shift", "mouseup", "1"});
    }
}

}  // namespace
}  // namespace qv
