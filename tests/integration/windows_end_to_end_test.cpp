// A device sees the PC's open windows and watches one alone: the real host
// on an X server with a window manager, a test window with a known size,
// the device command line listing it and taking a snapshot of it, and the
// window's closing seen by a device that watches the window list.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "support/event_loop.h"
#include "support/headless_host.h"
#include "support/private_xvfb.h"
#include "support/qt_test_paths.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::HeadlessHost;
using test::kDevice;
using test::PrivateXvfb;
using test::UserFolders;

TEST(WindowsEndToEnd, ADeviceListsTheWindowsAndWatchesOneAlone) {
    PrivateXvfb xvfb(QStringLiteral("1280x800"));
    ASSERT_TRUE(xvfb.ok()) << xvfb.error.toStdString();
    test::PrivateOpenbox openbox(xvfb.display);
    ASSERT_TRUE(openbox.ok()) << openbox.error.toStdString();

    QProcess window;
    QProcessEnvironment xEnv = QProcessEnvironment::systemEnvironment();
    xEnv.insert("DISPLAY", xvfb.display);
    window.setProcessEnvironment(xEnv);
    window.start(qv::test::qBinPath("qv_test_window"),
                 {"--title", "Quarterly report", "--size", "400x300", "--seed", "7"});
    ASSERT_TRUE(test::runUntil([&] { return window.canReadLine(); }, 10s));
    const QString windowId = QString::fromUtf8(window.readLine()).trimmed();

    const quint16 port = test::freePort();
    UserFolders folders;
    QProcessEnvironment env = folders.environment(port);
    env.insert("DISPLAY", xvfb.display);
    env.remove("QVHC_CAPTURE");
    HeadlessHost host(env);
    ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();
    test::pairDevice(host, port, folders.dir.filePath("device"));
    QProcessEnvironment deviceEnv = host.environment();
    deviceEnv.insert("QUORLAVEN_DEVICE_HOME", folders.dir.filePath("device"));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    auto device = [&](const QStringList& arguments) {
        QProcess run;
        run.setProcessEnvironment(deviceEnv);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(kDevice, arguments);
        test::runUntil([&] { return run.state() == QProcess::NotRunning; }, 30s);
        return std::pair(run.exitCode(), QString::fromUtf8(run.readAll()));
    };

    const auto [listed, list] = device({"windows", address});
    ASSERT_EQ(listed, 0) << list.toStdString();
    const auto line =
        QRegularExpression("^  (\\d+)  Quarterly report  \\(", QRegularExpression::MultilineOption)
            .match(list);
    ASSERT_TRUE(line.hasMatch()) << list.toStdString();
    const QString id = line.captured(1);
    EXPECT_EQ(id.toLongLong(), windowId.toLongLong(nullptr, 0)) << windowId.toStdString();

    // The window alone, at its own size: not the 1280x800 desktop.
    const QString shot = folders.dir.filePath("window.png");
    const auto [viewed, said] = device({"view", address, "--window-id", id, "--snapshot", shot});
    ASSERT_EQ(viewed, 0) << said.toStdString();
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(400, 300));

    // Someone watching the list sees the window go when it closes.
    QProcess watcher;
    watcher.setProcessEnvironment(deviceEnv);
    watcher.setProcessChannelMode(QProcess::MergedChannels);
    watcher.start(kDevice, {"windows", address, "--watch"});
    QString seen;
    ASSERT_TRUE(test::runUntil(
        [&] {
            seen += QString::fromUtf8(watcher.readAll());
            return seen.contains("Quarterly report");
        },
        10s));
    window.kill();
    window.waitForFinished();
    EXPECT_TRUE(test::runUntil(
        [&] {
            seen += QString::fromUtf8(watcher.readAll());
            const qsizetype lastList = seen.lastIndexOf("--\n");
            return lastList >= 0 && !seen.mid(lastList).contains("Quarterly report");
        },
        10s))
        << seen.toStdString();
    watcher.kill();
    watcher.waitForFinished();
}

}  // namespace
}  // namespace qv
