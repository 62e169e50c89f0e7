// Where the real host keeps paired devices' secrets, and what happens when
// that store cannot take them.
#include <gtest/gtest.h>
#include <signal.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include "support/event_loop.h"
#include "support/headless_host.h"
#include "support/private_keyring.h"
#include "support/private_xvfb.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::freePort;
using test::HeadlessHost;
using test::kDevice;
using test::kHost;
using test::PrivateKeyring;
using test::UserFolders;

// Pids of the processes whose environment names this HOME.
std::vector<pid_t> processesWithHome(const QString& home) {
    std::vector<pid_t> found;
    const QByteArray wanted = "HOME=" + QFile::encodeName(home);
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile environ("/proc/" + entry + "/environ");
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        if (environ.readAll().split('\0').contains(wanted))
            found.push_back(pid);
    }
    return found;
}

void stop(HeadlessHost& host) {
    ::kill(pid_t(host.process.processId()), SIGINT);
    ASSERT_TRUE(test::runUntil([&] { return host.process.state() == QProcess::NotRunning; }));
    host.output += QString::fromUtf8(host.process.readAll());
}

// Over SSH or from cron: a display, but no session bus. The host must not
// start a bus (and a keyring on it) of its own; the user-only file is used.
TEST(PairingSecrets, DisplayWithoutSessionBusUsesTheFileAndStartsNothing) {
    test::PrivateXvfb xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error.toStdString();

    const quint16 port = freePort();
    UserFolders folders;
    QProcessEnvironment env = folders.environment(port);
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("DISPLAY", xvfb.display);
    {
        HeadlessHost host(env);
        ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();
        EXPECT_TRUE(host.output.contains("user-only file")) << host.output.toStdString();
        EXPECT_TRUE(host.output.contains("there is no session bus")) << host.output.toStdString();
        test::pairDevice(host, port, folders.dir.filePath("device"));
        stop(host);
    }
    HeadlessHost again(env);
    ASSERT_TRUE(again.waitForOutput("on TCP port")) << again.output.toStdString();
    const test::Finished session =
        again.run(kDevice, {"connect", QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_EQ(session.exitCode, 0) << session.output.toStdString();
    stop(again);

    EXPECT_TRUE(processesWithHome(folders.dir.path()).empty());
}

// The desktop's keyring, unlocked: pairings survive a restart of the host.
TEST(PairingSecrets, KeyringPairingsReconnectAfterARestart) {
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ok()) << keyring.error.toStdString();
    const quint16 port = freePort();
    UserFolders folders;
    QProcessEnvironment env = folders.environment(port);
    env.insert("DBUS_SESSION_BUS_ADDRESS", keyring.address);
    {
        HeadlessHost host(env);
        ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();
        EXPECT_TRUE(host.output.contains("the desktop's Secret Service"))
            << host.output.toStdString();
        test::pairDevice(host, port, folders.dir.filePath("device"));
        stop(host);
    }
    EXPECT_FALSE(QFile::exists(folders.dir.filePath("data/quorlaven-host/secrets.json")));
    HeadlessHost again(env);
    ASSERT_TRUE(again.waitForOutput("on TCP port")) << again.output.toStdString();
    const test::Finished session =
        again.run(kDevice, {"connect", QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_EQ(session.exitCode, 0) << session.output.toStdString();
}

// A locked keyring whose unlock prompt nobody answers, and a data folder
// where the user-only file cannot be made either: the device hears a
// refusal, the user reads both reasons, and no device is listed without its
// secret.
TEST(PairingSecrets, KeyringAndFileBothRefusingRefuseThePairingWithTheReasons) {
    PrivateKeyring keyring(PrivateKeyring::State::Locked);
    ASSERT_TRUE(keyring.ok()) << keyring.error.toStdString();
    const quint16 port = freePort();
    UserFolders folders;
    QProcessEnvironment env = folders.environment(port);
    env.insert("DBUS_SESSION_BUS_ADDRESS", keyring.address);
    env.remove("DISPLAY");
    // A folder below a plain file cannot be made, not even by root.
    QFile blocker(folders.dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    env.insert("XDG_DATA_HOME", blocker.fileName() + "/data");
    HeadlessHost host(env);
    ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();

    QProcess pairing;
    pairing.setProcessEnvironment(env);
    pairing.setProcessChannelMode(QProcess::MergedChannels);
    pairing.start(kDevice, {"pair", QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(host.waitForOutput("Pairing request from ")) << host.output.toStdString();
    EXPECT_EQ(host.run(kHost, {"--approve"}).exitCode, 0);
    ASSERT_TRUE(test::runUntil([&] { return pairing.state() == QProcess::NotRunning; }, 30s));
    const QString pairOutput = QString::fromUtf8(pairing.readAll());
    EXPECT_NE(pairing.exitCode(), 0);
    EXPECT_TRUE(pairOutput.contains("pair-denied")) << pairOutput.toStdString();
    EXPECT_TRUE(host.waitForOutput("Could not pair ")) << host.output.toStdString();
    EXPECT_TRUE(host.output.contains("the keyring is locked")) << host.output.toStdString();
    EXPECT_TRUE(host.output.contains("cannot create")) << host.output.toStdString();

    stop(host);
    QSettings settings(folders.dir.filePath("config/Quorlaven/Quorlaven Host.ini"),
                       QSettings::IniFormat);
    const QString list = settings.value("host.devices.v2").toString();
    EXPECT_TRUE(list.isEmpty() || list == "[]") << list.toStdString();
    // What the keyring started (its prompter) runs under the keyring's own
    // HOME; nothing started on the host's behalf is left.
    EXPECT_TRUE(processesWithHome(folders.dir.path()).empty());
}

}  // namespace
}  // namespace qv
