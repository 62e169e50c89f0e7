#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <chrono>

#include "device/device_connection.h"
#include "device/device_profile.h"
#include "device/handshake_client.h"
#include "device/paired_hosts.h"
#include "protocol/p256.h"
#include "support/event_loop.h"
#include "support/qt_test_paths.h"

// The real host program under test, in folders of its own, and the device
// command line beside it.
namespace qv::test {

using namespace std::chrono_literals;

inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// A user's private folders, so hosts under test never touch the real ones and
// never see each other.
class UserFolders {
public:
    UserFolders() {
        QDir(dir.path()).mkpath("run");
        ::chmod(QFile::encodeName(runtime()).constData(), 0700);
    }
    QString runtime() const { return dir.filePath("run"); }
    QProcessEnvironment environment(quint16 port) const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("QUORLAVEN_DEVICE_HOME", dir.filePath("device"));
        // No desktop keyring: secrets go to the user-only file.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        // No system bus either: nothing is advertised on the machine's real network.
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.filePath("no-system-bus"));
        env.insert("QUORLAVEN_TCP_PORT", QString::number(port));
        env.insert("QUORLAVEN_UDP_PORT", QString::number(port + 1));
        env.insert("QUORLAVEN_HOST_NAME", "Test Host");
        return env;
    }
    // The host's picture diagnostics.
    QString streamLogPath() const { return dir.filePath("state/quorlaven-host/stream.log"); }

    QTemporaryDir dir;
};

// A program run to its end, with its output.
struct Finished {
    int exitCode = -1;
    QString output;
};

inline const QString kHost = qv::test::qBinPath("quorlaven_host");
inline const QString kDevice = qv::test::qBinPath("quorlaven-device");

// The real host program, started the way the README starts it.
class HeadlessHost {
public:
    HeadlessHost(quint16 port, const UserFolders& folders, const QString& program = kHost)
        : HeadlessHost(folders.environment(port), program) {}
    // `inChild` runs in the child before the program starts (a umask, say).
    HeadlessHost(QProcessEnvironment environment, const QString& program = kHost,
                 std::function<void()> inChild = {})
        : environment_(std::move(environment)) {
        if (inChild)
            process.setChildProcessModifier(inChild);
        process.setProcessEnvironment(environment_);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {"--headless"});
    }
    ~HeadlessHost() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    bool waitForOutput(const QString& text, std::chrono::milliseconds within = 5s) {
        return test::runUntil(
            [&] {
                output += QString::fromUtf8(process.readAll());
                return output.contains(text);
            },
            within);
    }

    // Runs another program with this host's environment while the loop keeps turning.
    Finished run(const QString& program, const QStringList& arguments,
                 std::chrono::milliseconds within = 20s) {
        QProcess other;
        other.setProcessEnvironment(environment_);
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(program, arguments);
        test::runUntil([&] { return other.state() == QProcess::NotRunning; }, within);
        return {other.exitCode(), QString::fromUtf8(other.readAll())};
    }

    const QProcessEnvironment& environment() const { return environment_; }

    QProcess process;
    QString output;

private:
    QProcessEnvironment environment_;
};

// What a paired device keeps.
struct PairedDevice {
    device::DeviceIdentity identity;
    Bytes secret;
};

// Pairs a device whose files live in `deviceHome` with the host through the
// command line and the approval channel.
inline PairedDevice pairDevice(HeadlessHost& host, quint16 port, const QString& deviceHome) {
    QProcess pairing;
    QProcessEnvironment env = host.environment();
    env.insert("QUORLAVEN_DEVICE_HOME", deviceHome);
    pairing.setProcessEnvironment(env);
    const qsizetype requestsBefore = host.output.count("Pairing request from ");
    pairing.start(kDevice, {"pair", QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_TRUE(test::runUntil([&] {
        host.output += QString::fromUtf8(host.process.readAll());
        return host.output.count("Pairing request from ") > requestsBefore;
    }));
    EXPECT_EQ(host.run(kHost, {"--approve"}).exitCode, 0);
    EXPECT_TRUE(test::runUntil([&] { return pairing.state() == QProcess::NotRunning; }, 10s));
    const auto home = deviceHome.toStdString();
    auto profile = device::DeviceProfile::load(home);
    const device::DeviceIdentity& me = profile->identity();
    return {device::DeviceIdentity{me.id, P256KeyPair::fromPrivateKey(me.signingKey.privateKey()),
                                   me.name, me.os},
            device::PairedHosts::load(home).hosts().at(0).secret};
}

// A keyed session of a paired device, after the information exchange.
inline device::DeviceConnection openSession(quint16 port, const PairedDevice& device) {
    auto connection = device::DeviceConnection::open("127.0.0.1", port, 2s);
    device::reconnect(connection, device.identity.id, device.identity.signingKey, device.secret,
                      2s);
    device::exchangeInformation(connection, Json{{"name", "Phone"}}, 2s);
    return connection;
}

}  // namespace qv::test
