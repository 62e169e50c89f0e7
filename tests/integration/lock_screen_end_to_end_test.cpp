// The lock screen, end to end: the real host streams a locked session's
// screen through the real lock-screen helper to a paired device, and the
// device's password unlocks it. The host's own display (red) stands for the
// user's desktop; the session's display carries a stand-in locker, so the
// picture shows which side it came from. logind is python3-dbusmock's
// template, PAM is pam_wrapper, and the session's user is root, the user the
// tests run as.
#include <gtest/gtest.h>

#include <QProcess>
#include <fstream>
#include <optional>

#include "protocol/message_type.h"
#include "protocol/protocol_error.h"
#include "service_fixture.h"
#include "support/headless_host.h"
#include "support/private_xvfb.h"
#include "support/test_paths.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr char kSuffix[] = "00112233445566778899AABBCCDDEEFF";
constexpr char kPassword[] = "s3cret-Pw";

std::string centreOf(const QString& png);

// Whether the centre pixel of a PNG, read by ffmpeg, is near "rrggbb" (the
// encoder may move each channel a little).
bool centreIs(const QString& png, const char* expected) {
    const std::string shown = centreOf(png);
    if (shown.size() != 6)
        return false;
    for (int i = 0; i < 3; ++i) {
        const long a = std::strtol(shown.substr(std::size_t(i) * 2, 2).c_str(), nullptr, 16);
        const long b = std::strtol(std::string(expected + i * 2, 2).c_str(), nullptr, 16);
        if (std::labs(a - b) > 8)
            return false;
    }
    return true;
}

// The centre pixel of a PNG as "rrggbb".
std::string centreOf(const QString& png) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", png, "-vf", "crop=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ffmpeg.waitForFinished(20000);
    const QByteArray rgb = ffmpeg.readAllStandardOutput();
    if (rgb.size() != 3)
        return "none";
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", uchar(rgb[0]), uchar(rgb[1]), uchar(rgb[2]));
    return text;
}

class LockScreenEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.ok() && sessionDisplay.ok()) << "could not start Xvfb through scripts/start-xvfb.sh";
        qvtest::shell("xsetroot -display " + desktop.display.toStdString() + " -solid '#ff0000'");
        logind = std::make_unique<qvtest::LogindMock>();
        ASSERT_TRUE(logind->ok()) << "could not start the logind stand-in through scripts/start-logind-mock.sh";
        logind->addSession("2", 0, "root", sessionDisplay.display.toStdString());

        // The real host is the one program the helper serves.
        tree.runner = test::kHost.toStdString();
        tree.installService();
        std::ofstream(tree.settingsFile) << "Pipe=" << kSuffix << "\n";
        const std::string pam = tree.root + "/pam.d";
        const std::string matrix =
            "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so passdb=" + tree.root + "/passdb";
        qvtest::shell("mkdir -p " + pam);
        std::ofstream(pam + "/quorlaven-host-unlock") << "auth required " << matrix << "\naccount required " << matrix
                                                      << "\n";
        std::ofstream(tree.root + "/passdb") << "root:" << kPassword << ":quorlaven-host-unlock\n";

        std::vector<std::string> environment = tree.environment();
        environment.insert(environment.end(),
                           {"XDG_SESSION_ID=2", "DISPLAY=" + sessionDisplay.display.toStdString(),
                            "LD_PRELOAD=libpam_wrapper.so", "PAM_WRAPPER=1", "PAM_WRAPPER_SERVICE_DIR=" + pam});
        helper = std::make_unique<qvtest::Child>(
            std::vector<std::string>{tree.installedService(), "--helper", kSuffix}, environment);
        const std::string socket = tree.socketPath("2");
        ASSERT_TRUE(qvtest::waitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, 10000)) << tree.log();

        const std::string ready = tree.root + "/locker.out";
        locker = std::make_unique<qvtest::Child>(
            std::vector<std::string>{
                "/bin/sh", "-c",
                qv::test::binPath("qv_test_lock_window ") + kPassword + " > " + ready},
            std::vector<std::string>{"DISPLAY=" + sessionDisplay.display.toStdString()});
        ASSERT_TRUE(qvtest::waitUntil([&] { return qvtest::readFile(ready) == "locked\n"; }, 5000));
        logind->setLocked("2", true);
    }

    // The host's world: its own display, the stand-in's bus, the session,
    // the service's places and a service manager that answers as `systemctl`.
    QProcessEnvironment hostEnvironment(const std::string& systemctl) {
        QProcessEnvironment environment = folders.environment(port);
        environment.insert("DISPLAY", desktop.display);
        environment.remove("QVHC_CAPTURE");
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"));
        environment.insert("XDG_SESSION_ID", "2");
        for (const std::string& setting : tree.environment()) {
            const auto equals = setting.find('=');
            environment.insert(QString::fromStdString(setting.substr(0, equals)),
                               QString::fromStdString(setting.substr(equals + 1)));
        }
        environment.insert("QUORLAVEN_SYSTEMCTL", QString::fromStdString(systemctl));
        return environment;
    }

    test::PrivateXvfb desktop{QStringLiteral("640x480")};
    test::PrivateXvfb sessionDisplay{QStringLiteral("640x480")};
    std::unique_ptr<qvtest::LogindMock> logind;
    qvtest::ServiceTree tree;
    std::unique_ptr<qvtest::Child> helper;
    std::unique_ptr<qvtest::Child> locker;
    test::UserFolders folders;
    const quint16 port = test::freePort();
};

TEST_F(LockScreenEndToEnd, TheLockScreenIsStreamedThroughTheHelperAndTheDevicesPasswordUnlocksIt) {
    std::optional<test::PairedDevice> device;
    {
        // The tree's service manager knows no unit: the PC cannot be unlocked
        // from a device, so the picture goes on and shows the lock screen.
        test::HeadlessHost host(hostEnvironment(tree.systemctl));
        ASSERT_TRUE(host.waitForOutput(QStringLiteral("on TCP port %1").arg(port))) << host.output.toStdString();
        device.emplace(test::pairDevice(host, port, folders.dir.filePath("device")));
        const QString png = folders.dir.filePath("locked.png");
        const test::Finished view =
            host.run(test::kDevice, {"view", QStringLiteral("127.0.0.1:%1").arg(port), "--snapshot", png}, 30s);
        ASSERT_EQ(view.exitCode, 0) << view.output.toStdString();
        EXPECT_TRUE(centreIs(png, "202020")) << centreOf(png) << " is not the locker's screen; helper log:\n"
                                             << tree.log();
    }

    // With the service running, the picture stops and the device unlocks.
    const std::string running = tree.root + "/systemctl-running";
    std::ofstream(running) << "#!/bin/sh\n[ \"$1\" = show ] && echo loaded\nexit 0\n";
    ::chmod(running.c_str(), 0755);
    test::HeadlessHost host(hostEnvironment(running));
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("on TCP port %1").arg(port))) << host.output.toStdString();
    const bool unlocked = test::onDevice(
        [&] {
            auto session = test::openSession(port, *device);
            session.sendMessage(msg::kStreamStart, asBytes("{}"));
            auto lockState = [&](std::uint8_t expected) {
                const auto end = std::chrono::steady_clock::now() + 10s;
                while (std::chrono::steady_clock::now() < end) {
                    std::optional<ControlMessage> m;
                    try {
                        m = session.receiveMessage(1s);
                    } catch (const ProtocolError&) {
                        continue;  // nothing within the second
                    }
                    if (!m)
                        return false;
                    if (m->type == msg::kLockState && m->payload.size() == 1 && m->payload[0] == expected)
                        return true;
                }
                return false;
            };
            if (!lockState(1))
                return false;
            session.sendMessage(msg::kUnlockRequest, asBytes(kPassword));
            // The stand-in's UnlockSession changes nothing, like a locker
            // that does not listen to logind: the helper types into it, and
            // logind notices the locker is gone.
            if (locker->wait(15000) != 0)
                return false;
            logind->setLocked("2", false);
            return lockState(0);
        },
        40s);
    host.waitForOutput(QStringLiteral("(the output so far)"), 0ms);
    EXPECT_TRUE(unlocked) << "helper log:\n"
                          << tree.log() << "\nhost:\n"
                          << host.output.toStdString() << "\nlock log:\n"
                          << qvtest::readFile(folders.dir.filePath("state/quorlaven-host/lockscreen.log").toStdString());
    EXPECT_EQ(logind->calls("UnlockSession", "2"), 1);
    EXPECT_EQ(tree.log().find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace qv
