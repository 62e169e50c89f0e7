// A device opens a window's menus and edits its text field through the real
// host: an X server with a window manager, a private session bus with the
// accessibility bus it activates, a GTK program whose window the device
// watches, and the device command line. The program itself reports which
// item ran and what its field holds.
#include <gtest/gtest.h>
#include <signal.h>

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

// A private session bus, ended with the services it activated.
struct SessionBus {
    SessionBus() {
        QProcess start;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The accessibility bus launcher keeps its switch in memory.
        env.insert("GSETTINGS_BACKEND", "memory");
        start.setProcessEnvironment(env);
        start.start(qv::test::qSourcePath("scripts/start-session-bus.sh"), {});
        start.waitForFinished(20000);
        const QStringList fields =
            QString::fromUtf8(start.readAllStandardOutput()).trimmed().split(' ');
        if (start.exitCode() == 0 && fields.size() == 2) {
            address = fields[0];
            pid = fields[1];
        }
    }
    ~SessionBus() {
        if (!pid.isEmpty())
            QProcess::execute(qv::test::qSourcePath("scripts/stop-session-bus.sh"), {address, pid});
    }
    QString address;
    QString pid;
};

// Unlike the library tests, this runs the host's own event loop beside the
// automation thread: the two must not share libatspi's connections.
TEST(MenusAndTextEndToEnd, ADeviceReadsAndPicksMenusAndEditsTheFocusedField) {
    PrivateXvfb xvfb(QStringLiteral("1280x800"));
    ASSERT_TRUE(xvfb.ok()) << xvfb.error.toStdString();
    test::PrivateOpenbox openbox(xvfb.display);
    ASSERT_TRUE(openbox.ok()) << openbox.error.toStdString();
    SessionBus bus;
    ASSERT_FALSE(bus.pid.isEmpty()) << "could not start a session bus";

    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    desktop.insert("DISPLAY", xvfb.display);
    desktop.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
    desktop.insert("GSETTINGS_BACKEND", "memory");
    QProcess window;
    window.setProcessEnvironment(desktop);
    window.start(QStringLiteral("/usr/bin/python3"),
                 {qv::test::qSourcePath("tests/hostcore/helpers/accessible_window.py")});
    ASSERT_TRUE(test::runUntil([&] { return window.canReadLine(); }, 15s));
    const QString id = QString::fromUtf8(window.readLine()).trimmed().section(' ', 1);
    QString said;
    auto heard = [&](const QString& line) {
        return test::runUntil(
            [&] {
                said += QString::fromUtf8(window.readAll());
                return said.contains(line);
            },
            10s);
    };
    window.write(R"({"focus": "entry", "set": "hello world", "caret": 0})"
                 "\n");
    ASSERT_TRUE(heard("ok\n"));

    const quint16 port = test::freePort();
    UserFolders folders;
    QProcessEnvironment env = folders.environment(port);
    env.insert("DISPLAY", xvfb.display);
    // The host reaches the accessibility bus by its address; the session
    // bus stays out of its reach, so secrets go to its file store as in the
    // other tests.
    QProcess ask;
    ask.start("dbus-send", {"--bus=" + bus.address, "--print-reply=literal", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
    ASSERT_TRUE(ask.waitForFinished(10000));
    const QString accessibility = QString::fromUtf8(ask.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(accessibility.startsWith("unix:")) << accessibility.toStdString();
    env.insert("AT_SPI_BUS_ADDRESS", accessibility);
    env.remove("QVHC_CAPTURE");
    HeadlessHost host(env);
    ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();
    test::pairDevice(host, port, folders.dir.filePath("device"));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    auto device = [&](const QStringList& arguments) {
        const test::Finished done = host.run(kDevice, arguments, 30s);
        return std::pair(done.exitCode, done.output);
    };

    const auto [edited, editSaid] =
        device({"text", address, "--window", id, "--replace", "6,11,there, again"});
    ASSERT_EQ(edited, 0) << editSaid.toStdString();
    EXPECT_TRUE(editSaid.contains(R"(base 0, selection 0-0: "hello world")"))
        << editSaid.toStdString();
    window.write(R"({"read": true})"
                 "\n");
    EXPECT_TRUE(heard(R"(value {"text": "hello there, again")")) << said.toStdString();

    const auto [read, menu] = device({"menu", address, "--window", id, "--bar"});
    ASSERT_EQ(read, 0) << menu.toStdString();
    EXPECT_TRUE(menu.contains("    0.0  New\n")) << menu.toStdString();
    EXPECT_TRUE(menu.contains("    0.2  [x] Word wrap\n")) << menu.toStdString();
    const auto menuId =
        QRegularExpression("^Menu (\\d+):", QRegularExpression::MultilineOption).match(menu);
    ASSERT_TRUE(menuId.hasMatch()) << menu.toStdString();
    const auto [picked, pickSaid] =
        device({"menu", address, "--window", id, "--pick", menuId.captured(1) + ":1.0"});
    ASSERT_EQ(picked, 0) << pickSaid.toStdString();
    EXPECT_TRUE(heard("picked Copy\n")) << said.toStdString();

    window.kill();
    window.waitForFinished();
}

}  // namespace
}  // namespace qv
