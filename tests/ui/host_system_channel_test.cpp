// The runner's side of the host system channel, through the real window,
// tray and autostart entry.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include "runner/host_system_channel.h"
#include "runner/main_window.h"
#include "runner/tray_icon.h"
#include "support/event_loop.h"

namespace qv {
namespace {

class HostSystemChannelTest : public testing::Test {
protected:
    MethodResult call(const QString& method, const QVariant& argument = {}) {
        return channel.channel().callRunner(method, argument);
    }
    // What the runner told the application, in order.
    QStringList received;

    QTemporaryDir config;
    QTemporaryDir settings;
    MainWindow window;
    TrayIcon tray;
    HostSystemChannel channel{window, tray,
                              AutostartEntry("/opt/quorlaven host/run", config.path()),
                              LockScreenService(settings.filePath("host-service.conf"))};

    void SetUp() override {
        channel.channel().setApplicationHandler([this](const QString& method, const QVariant& arg) {
            received << method + '=' + arg.toString();
            return MethodResult::of();
        });
    }
};

TEST_F(HostSystemChannelTest, LaunchAtLoginIsTheAutostartEntryWithExactlyThisProgram) {
    EXPECT_EQ(call("launchAtLogin").value, false);
    EXPECT_EQ(call("setLaunchAtLogin", true).value, true);
    EXPECT_EQ(call("launchAtLogin").value, true);

    QFile entry(config.filePath("autostart/quorlaven-host.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("\nExec=\"/opt/quorlaven host/run\" --background\n"))
        << text.toStdString();
    entry.close();
    // What the desktop's own validator says of it.
    QProcess validate;
    validate.start("desktop-file-validate", {entry.fileName()});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();

    // The program moved: the entry no longer starts it.
    EXPECT_FALSE(AutostartEntry("/usr/bin/quorlaven_host", config.path()).isOn());
    // Anything but true switches it off.
    EXPECT_EQ(call("setLaunchAtLogin", "yes").value, false);
    EXPECT_FALSE(entry.exists());
    EXPECT_EQ(call("setLaunchAtLogin", false).value, false);
}

TEST_F(HostSystemChannelTest, AnEntrySwitchedOffByTheDesktopReadsAsOff) {
    ASSERT_EQ(call("setLaunchAtLogin", true).value, true);
    QFile entry(config.filePath("autostart/quorlaven-host.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_EQ(call("launchAtLogin").value, false);
}

TEST_F(HostSystemChannelTest, AnswersWhatThisMachineHas) {
    EXPECT_EQ(HostSystemChannel::displayVersion("1.0.42+43"), "1.0.42 (43)");
    EXPECT_EQ(HostSystemChannel::displayVersion("1.0.42"), "1.0.42");
    // The build's own version carries its build number where the updater looks for it.
    EXPECT_TRUE(call("version").value.toString().contains(
        QRegularExpression("^\\d+\\.\\d+\\.\\d+ \\(\\d+\\)$")))
        << call("version").value.toString().toStdString();

    EXPECT_EQ(call("lockScreenService").value, "unavailable");
    EXPECT_EQ(call("installLockScreenService").value, false);
    EXPECT_EQ(call("setAdminControl", true).value, false);
    EXPECT_EQ(call("adminControl").value, false);
    QFile conf(settings.filePath("host-service.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("Pipe=abc\nAdminControl=1\n");
    conf.close();
    EXPECT_EQ(call("adminControl").value, true);

    EXPECT_EQ(call("openLocalNetworkSettings").kind, MethodResult::Kind::NotImplemented);
    EXPECT_EQ(call("noSuchMethod").kind, MethodResult::Kind::NotImplemented);
}

TEST_F(HostSystemChannelTest, FitContentStopsAtTheWorkArea) {
    window.showForward();
    ASSERT_TRUE(test::runUntil([&] { return window.isExposed(); }));
    call("fitContent", 300.0);
    EXPECT_EQ(window.height(), 300);
    EXPECT_EQ(window.width(), MainWindow::kSize.width());
    call("fitContent", 300);  // not a double: nothing happens
    call("fitContent", 123.4);
    EXPECT_EQ(window.height(), 123);

    call("fitContent", 5000.0);
    const int frame = window.frameMargins().top() + window.frameMargins().bottom();
    EXPECT_EQ(window.height(), window.screen()->availableGeometry().height() - frame);
    // The person cannot resize it.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST_F(HostSystemChannelTest, TheTrayMenuUsesTheLabelsAndItsDefaults) {
    EXPECT_FALSE(tray.isShown());  // only after the first labels
    call("setMenu", QVariantMap{{"labels", QVariantMap{{"status", "Ready"},
                                                       {"quit", "Quit Quorlaven Host"},
                                                       {"updates", ""},
                                                       {"bad", 7}}},
                                {"hosting", true}});
    EXPECT_TRUE(tray.isShown());
    QStringList texts;
    for (QAction* action : tray.menu().actions())
        texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"Ready", "-", "Open", "", "-", "Quit Quorlaven Host"}));
    EXPECT_FALSE(tray.menu().actions()[0]->isEnabled());
    EXPECT_EQ(tray.toolTip(), "Quorlaven Host \u2014 Ready");

    call("setMenu", QVariantMap{{"labels", QVariantMap{{"status", QString(200, 'x')}}}});
    EXPECT_EQ(tray.toolTip().size(), TrayIcon::kToolTipLimit);
    // A wrong argument keeps the labels.
    call("setMenu", "nonsense");
    EXPECT_EQ(tray.labels().value("status"), QString(200, 'x'));
}

TEST_F(HostSystemChannelTest, TellsTheApplicationAboutTheWindowAndUpdateRequests) {
    window.showForward();
    ASSERT_TRUE(test::runUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(call("windowVisible").value, true);
    window.close();  // the close button only hides it
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(call("windowVisible").value, false);

    emit tray.updatesRequested();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(received, (QStringList{"windowVisible=true", "windowVisible=false",
                                     "windowVisible=true", "checkForUpdates="}));
}

}  // namespace
}  // namespace qv
