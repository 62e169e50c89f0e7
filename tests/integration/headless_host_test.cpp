/*
 * Runs the real host program as a child process and judges it from outside: by its printed output,
 * exit codes, TCP port, approval socket and files on disk. Each test takes a free port and fresh
 * UserFolders, so parallel state from another test does not leak in, and waits for the line naming
 * the port before it connects. The device side is played either by the kDevice program or by
 * DeviceConnection calls inside test::onDevice. Pairing comes first and leaves an identity and a
 * secret in the "device" folder; later sessions prove themselves with those. Conditions that take
 * time are polled with test::runUntil, and exit codes are read once the process has ended.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <csignal>

#include "device/device_connection.h"
#include "device/device_profile.h"
#include "device/handshake_client.h"
#include "device/paired_hosts.h"
#include "protocol/message_type.h"
#include "protocol/p256.h"
#include "protocol/protocol_error.h"
#include "support/event_loop.h"
#include "support/headless_host.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

using test::Finished;
using test::freePort;
using test::HeadlessHost;
using test::kDevice;
using test::kHost;
using test::UserFolders;

TEST(HeadlessHost, ServesTheControlPortAndStopsCleanlyOnInterrupt) {
    const quint16 port = freePort();
    UserFolders folders;
    HeadlessHost host(port, folders);
    // ASSERT rather than EXPECT: until this line is printed nothing is known to listen on the
    // port, so the steps below would fail for the wrong reason.
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("Hosting enabled on TCP port %1").arg(port)))
        << host.output.toStdString();

    // A first message of an unknown version is dropped without a reply.
    const bool closedSilently = test::onDevice([&] {
        auto device = device::DeviceConnection::open("127.0.0.1", port, 2s);
        device.writeHandshake(Json{{"id", "x"}, {"v", 2}, {"t", "hello"}});
        try {
            // An empty result is the one outcome that passes. A frame would be a reply, and a
            // ProtocolError is turned into false below.
            return !device.readFrame(3s).has_value();
        } catch (const ProtocolError&) {
            return false;
        }
    });
    EXPECT_TRUE(closedSilently);

    ::kill(pid_t(host.process.processId()), SIGINT);
    // The exit status and code mean something only after the process has ended, so the test stops
    // here if it does not.
    ASSERT_TRUE(test::runUntil([&] { return host.process.state() == QProcess::NotRunning; }));
    // Output printed during shutdown has not been collected yet; it is added by hand so that
    // "Stopping." can be found.
    host.output += QString::fromUtf8(host.process.readAll());
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0);
    EXPECT_TRUE(host.output.contains("Stopping.")) << host.output.toStdString();
}

// Started where there is no display (over SSH, from a console) without
// --headless: the terminal front end runs.
TEST(HeadlessHost, WithoutADisplayTheTerminalFrontEndRuns) {
    const quint16 port = freePort();
    UserFolders folders;
    QProcessEnvironment environment = folders.environment(port);
    // Both variables are removed because the machine running the tests may itself have a display,
    // over X11 or Wayland.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(kHost, {});
    QString output;
    EXPECT_TRUE(test::runUntil([&] {
        // readAll hands out only what is new, so the pieces are joined: the awaited line may be
        // split between two polls.
        output += QString::fromUtf8(host.readAll());
        return output.contains(QStringLiteral("Hosting enabled on TCP port %1").arg(port));
    })) << output.toStdString();
    // Nothing is read after the port line was seen, so this text has to be printed before that
    // line or arrive together with it.
    EXPECT_TRUE(output.contains("running in this terminal")) << output.toStdString();
    ::kill(pid_t(host.processId()), SIGINT);
    ASSERT_TRUE(test::runUntil([&] { return host.state() == QProcess::NotRunning; }));
    EXPECT_EQ(host.exitCode(), 0);
}

// Separate folders make the second host go on to bind the port, where it fails. With shared
// folders it would stop earlier, as the next test shows.
TEST(HeadlessHost, SecondHostOnTheSamePortReportsTheBindError) {
    const quint16 port = freePort();
    UserFolders mine, someoneElses;  // two users: not the same instance
    HeadlessHost first(port, mine);
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("on TCP port %1").arg(port)));
    HeadlessHost second(port, someoneElses);
    EXPECT_TRUE(second.waitForOutput(QStringLiteral("Could not start hosting: ")))
        << second.output.toStdString();
}

// The same folders mark both starts as one user's. The second start counts as a success (exit code
// 0) because a host is running, whereas --approve with no request waiting gives 1.
TEST(HeadlessHost, SecondStartForTheSameUserDefersToTheRunningHost) {
    const quint16 port = freePort();
    UserFolders folders;
    HeadlessHost first(port, folders);
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("on TCP port %1").arg(port)));
    Finished second = first.run(kHost, {"--headless"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.output.contains("already running")) << second.output.toStdString();
    Finished nothing = first.run(kHost, {"--approve"});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_TRUE(nothing.output.contains("no pairing request is waiting"));
}

TEST(HeadlessHost, PairsWithApprovalFromAnotherTerminalThenReconnects) {
    const quint16 port = freePort();
    UserFolders folders;
    HeadlessHost host(port, folders);
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("on TCP port %1").arg(port)));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);

    // The pairing device runs as its own process beside the test, because it has to keep waiting
    // while --approve is run from another one.
    QProcess pairing;
    pairing.setProcessEnvironment(folders.environment(port));
    pairing.setProcessChannelMode(QProcess::MergedChannels);
    pairing.start(kDevice, {"pair", address});
    // The request must have reached the host before --approve is run; otherwise that command finds
    // nothing waiting and exits with 1.
    ASSERT_TRUE(host.waitForOutput("Pairing request from ")) << host.output.toStdString();
    EXPECT_TRUE(host.output.contains(" at 127.0.0.1. Code: "));
    // No DNS-SD service here: the host says so and still pairs by address.
    EXPECT_TRUE(host.output.contains("Not advertised on the network: "))
        << host.output.toStdString();

    Finished approved = host.run(kHost, {"--approve"});
    EXPECT_EQ(approved.exitCode, 0) << approved.output.toStdString();
    ASSERT_TRUE(test::runUntil([&] { return pairing.state() == QProcess::NotRunning; }, 10s));
    const QString pairOutput = QString::fromUtf8(pairing.readAll());
    EXPECT_EQ(pairing.exitCode(), 0) << pairOutput.toStdString();
    EXPECT_TRUE(pairOutput.contains("Paired with Test Host")) << pairOutput.toStdString();

    // The code the device showed is the code the host showed.
    const qsizetype at = host.output.indexOf("Code: ");
    // "Code: " is 6 characters long, so 13 characters take that label and the 7 characters after
    // it. The device must have printed the same stretch, label included.
    EXPECT_TRUE(pairOutput.contains(host.output.mid(at, 13))) << pairOutput.toStdString();

    // No --approve follows here: the device gets in with what the pairing stored.
    Finished session = host.run(kDevice, {"connect", address});
    EXPECT_EQ(session.exitCode, 0) << session.output.toStdString();
    EXPECT_TRUE(session.output.contains("Connected to Test Host")) << session.output.toStdString();
    EXPECT_TRUE(session.output.contains(R"("services": [)")) << session.output.toStdString();
    Finished clock = host.run(kDevice, {"clock", address});
    EXPECT_EQ(clock.exitCode, 0) << clock.output.toStdString();
    EXPECT_TRUE(clock.output.contains("Best round trip")) << clock.output.toStdString();

    // A session of our own: the host introduces itself and answers requests.
    const auto deviceHome = folders.dir.filePath("device").toStdString();
    const auto profile = device::DeviceProfile::load(deviceHome);
    ASSERT_TRUE(profile);
    // The device folder was new, so its first entry is the host paired above.
    const device::PairedHost pairedHost = device::PairedHosts::load(deviceHome).hosts().at(0);
    auto [hostInfo, clockReply] = test::onDevice([&] {
        auto d = device::DeviceConnection::open("127.0.0.1", port, 2s);
        // The order matters: the device proves who it is, then information is exchanged, and only
        // then do control messages follow.
        device::reconnect(d, profile->identity().id, profile->identity().signingKey,
                          pairedHost.secret, 2s);
        Json info = device::exchangeInformation(d, Json{{"name", "Phone"}}, 2s);
        d.sendMessage(msg::kClockProbe, Bytes(8, 1));
        std::optional<ControlMessage> reply = d.receiveMessage(2s);
        // No reply becomes type 0, so a silent host shows up as a failed comparison below instead
        // of an access to an empty optional.
        return std::make_pair(info, reply ? reply->type : 0);
    });
    EXPECT_EQ(hostInfo["name"], "Test Host");
    EXPECT_EQ(hostInfo["os"], "linux");
    // The host core beside the program serves the screen and menus; it
    // cannot inject touch here.
    EXPECT_EQ(hostInfo["services"], Json::array({"audio", "screen"}));
    EXPECT_TRUE(hostInfo["addresses"].is_array());
    EXPECT_FALSE(hostInfo.contains("touch"));
    EXPECT_TRUE(hostInfo["menus"]);
    EXPECT_EQ(clockReply, msg::kClockReply);

    // The paired secret stays out of the host's output and its settings file.
    QFile hosts(folders.dir.filePath("device/hosts.json"));
    ASSERT_TRUE(hosts.open(QIODevice::ReadOnly));
    const QJsonArray paired = QJsonDocument::fromJson(hosts.readAll()).array();
    ASSERT_EQ(paired.size(), 1);
    const QString secret = paired[0].toObject()["secret"].toString();
    // The two searches for the secret prove something only if there is a real value to look for.
    ASSERT_FALSE(secret.isEmpty());
    QFile settings(folders.dir.filePath("config/Quorlaven/Quorlaven Host.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsText = settings.readAll();
    // Shows that the paired devices really are stored in this file, so the missing secret is not
    // just the result of an empty or unrelated file.
    EXPECT_TRUE(settingsText.contains("host.devices.v2"));
    EXPECT_FALSE(settingsText.contains(secret.toUtf8()));
    // This text never comes; the call is made for its 100 ms, in which late output is still
    // gathered into host.output before the last check.
    host.waitForOutput("never printed", 100ms);
    EXPECT_FALSE(host.output.contains(secret));
}

TEST(HeadlessHost, PortComesFromTheSettingsWhenTheEnvironmentIsSilent) {
    const quint16 port = freePort();
    UserFolders folders;
    // Opening a QFile for writing does not create missing folders, so the folder is made first.
    QDir().mkpath(folders.dir.filePath("config/Quorlaven"));
    QFile settings(folders.dir.filePath("config/Quorlaven/Quorlaven Host.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[General]\nhost.port.tcp=%1\n").arg(port).toUtf8());
    // QFile buffers writes; closing it puts the text on disk before the host starts and reads it.
    settings.close();
    QProcessEnvironment env = folders.environment(port);
    // folders.environment(port) supplies the port through this variable. With it gone, the
    // settings file is the place left that names this port.
    env.remove("QUORLAVEN_TCP_PORT");
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(kHost, {"--headless"});
    QString output;
    EXPECT_TRUE(test::runUntil([&] {
        output += QString::fromUtf8(host.readAll());
        return output.contains(QStringLiteral("on TCP port %1").arg(port));
    })) << output.toStdString();
    // How the host stops is not tested here, so it is simply killed, then waited for so that the
    // QProcess is not destroyed while its child runs.
    host.kill();
    host.waitForFinished(2000);
}

TEST(HeadlessHost, RequestsDisconnectAndUnpairOverTheRealProgram) {
    const quint16 port = freePort();
    UserFolders folders;
    HeadlessHost host(port, folders);
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("on TCP port %1").arg(port)));
    const test::PairedDevice paired = test::pairDevice(host, port, folders.dir.filePath("device"));
    const device::DeviceIdentity& me = paired.identity;
    // Opens a new session on each call. It is used for the first connection, for the one after
    // --disconnect, and for the attempt after --unpair that must fail.
    auto session = [&] { return test::openSession(port, paired); };
    // Every message the device receives until the host closes the connection.
    auto drain = [](device::DeviceConnection& d) {
        std::vector<std::uint8_t> types;
        while (auto m = d.receiveMessage(3s))
            types.push_back(m->type);
        return types;
    };

    auto d = test::onDevice(session);
    // The three messages that must stay unanswered go first. Had one of them been answered, that
    // answer would be received in place of the clock reply and the checks on size and content
    // would catch it.
    auto replies = test::onDevice([&] {
        d.sendMessage(msg::kClockProbe, Bytes(7, 1));     // too short: no reply
        d.sendMessage(200, Bytes{1});                     // unknown: ignored
        d.sendMessage(msg::kPointerEvent, Bytes(16, 0));  // not a viewer: ignored
        // Twelve bytes, of which the reply has to repeat the first eight (1 to 8) at its start;
        // the four nines are not expected there.
        Bytes probe{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9};
        d.sendMessage(msg::kClockProbe, probe);
        auto reply = d.receiveMessage(2s);
        return reply ? Bytes(reply->payload.span().begin(), reply->payload.span().end()) : Bytes{};
    });
    // Must be an ASSERT: the next line reads eight bytes, and a missing reply gives an empty
    // buffer.
    ASSERT_EQ(replies.size(), 16u);
    EXPECT_EQ(Bytes(replies.begin(), replies.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    // The ids --disconnect and --unpair take, listed with what each device is doing.
    const Finished listed = host.run(kHost, {"--devices"});
    EXPECT_EQ(listed.exitCode, 0);
    // Sections count from 0, so this is the second line of the listing, the row of the one paired
    // device.
    const QString row = listed.output.section('\n', 1, 1);
    EXPECT_TRUE(row.contains(QString::fromStdString(me.id)) && row.endsWith(" yes"))
        << listed.output.toStdString();
    EXPECT_EQ(host.run(kHost, {"--disconnect", QString::fromStdString(me.id)}).exitCode, 0);
    EXPECT_EQ(test::onDevice([&] { return drain(d); }),
              std::vector<std::uint8_t>{msg::kHostDisconnect});
    // The listing may lag behind the closed connection, so the command is run again until the row
    // ends in " no". By then "never" must be gone too, since the device has been connected.
    ASSERT_TRUE(test::runUntil([&] {
        const QString now = host.run(kHost, {"--devices"}).output.section('\n', 1, 1);
        return now.endsWith(" no") && !now.contains("never");
    }));

    // --disconnect ends a session but keeps the pairing, so the same identity can connect again.
    auto again = test::onDevice(session);
    EXPECT_EQ(host.run(kHost, {"--unpair", QString::fromStdString(me.id)}).exitCode, 0);
    // Unlike --disconnect, --unpair closes the connection without a message before it.
    EXPECT_TRUE(test::onDevice([&] { return drain(again); }).empty());
    const std::string refused = test::onDevice([&] {
        try {
            session();
            // Returned as text so that an unexpected success appears in the failure message beside
            // the expected "unknown".
            return std::string("connected");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    });
    EXPECT_EQ(refused, "unknown");
    // The id was removed by the first --unpair, so repeating it is an error.
    EXPECT_EQ(host.run(kHost, {"--unpair", QString::fromStdString(me.id)}).exitCode, 1);
}

TEST(HeadlessHost, WithoutTheHostCoreLibraryItStillPairsAndServesInformation) {
    // A copy of the program alone in a folder: no host core library beside it.
    QTemporaryDir alone;
    const QString program = alone.filePath("quorlaven_host");
    // QFile::copy keeps the file's permissions, so the copy can be executed.
    ASSERT_TRUE(QFile::copy(kHost, program));
    const quint16 port = freePort();
    UserFolders folders;
    HeadlessHost host(port, folders, program);
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("on TCP port %1").arg(port)))
        << host.output.toStdString();
    EXPECT_TRUE(host.output.contains("no host core library")) << host.output.toStdString();
    const test::PairedDevice paired = test::pairDevice(host, port, folders.dir.filePath("device"));
    const Json info = test::onDevice([&] {
        auto d = device::DeviceConnection::open("127.0.0.1", port, 2s);
        device::reconnect(d, paired.identity.id, paired.identity.signingKey, paired.secret, 2s);
        return device::exchangeInformation(d, Json{{"name", "Phone"}}, 2s);
    });
    // Compare the paired test above, where the library is present and "screen" and "menus" are
    // offered as well.
    EXPECT_EQ(info["services"], Json::array({"audio"}));
    EXPECT_FALSE(info.contains("touch"));
    EXPECT_FALSE(info.contains("menus"));
    // Without the screen service the device does not ask for a stream that never comes.
    const Finished view = host.run(kDevice, {"view", QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_EQ(view.exitCode, 1);
    EXPECT_TRUE(view.output.contains("The host does not offer its screen."))
        << view.output.toStdString();
}

TEST(HeadlessHost, DeniedPairingIsReportedOnTheDevice) {
    const quint16 port = freePort();
    UserFolders folders;
    HeadlessHost host(port, folders);
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("on TCP port %1").arg(port)));

    QProcess pairing;
    pairing.setProcessEnvironment(folders.environment(port));
    pairing.setProcessChannelMode(QProcess::MergedChannels);
    pairing.start(kDevice, {"pair", QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(host.waitForOutput("Pairing request from "));
    // Sent only after the host printed the request, since the command acts on one that is waiting.
    EXPECT_EQ(host.run(kHost, {"--deny"}).exitCode, 0);
    ASSERT_TRUE(test::runUntil([&] { return pairing.state() == QProcess::NotRunning; }, 10s));
    EXPECT_NE(pairing.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(pairing.readAll()).contains("pair-denied"));
    EXPECT_TRUE(host.waitForOutput("Denied."));
    // A request ended by --deny must not be reported as one that went away by itself as well.
    EXPECT_FALSE(host.output.contains("no longer waiting")) << host.output.toStdString();
}

// Connects to the approval socket and says how it went: "refused" (could not
// connect), "dropped" (the host hung up without answering) or "answered".
const char* kSocketProbe = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX)
try:
    s.connect(sys.argv[1])
except OSError:
    print("refused"); sys.exit(0)
try:
    s.sendall(b"approve\n")
    print("answered" if s.recv(100) else "dropped")
except OSError:
    print("dropped")
)";

TEST(HeadlessHost, ApprovalChannelIsClosedToOtherUsers) {
    const quint16 port = freePort();
    UserFolders folders;
    HeadlessHost host(port, folders);
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("on TCP port %1").arg(port)));

    const QString socketPath = folders.runtime() + "/quorlaven-host.sock";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &info), 0);
    // 077 keeps the bits for group and others: a mode of 0600 gives 0, while 0660 would give 060
    // and fail.
    EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;

    // Taking on another user's id needs privileges, so these cases depend on the tests running as
    // root.
    const QStringList asNobody = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    const QStringList probe = {"/usr/bin/python3", "-c", kSocketProbe, socketPath};
    struct Case {
        const char* who;
        QStringList setpriv;
        const char* expected;
    };
    // "answered" needs no pairing request to be waiting: any reply to "approve" shows that the
    // host accepted the caller.
    const Case cases[] = {
        {"the same user", {}, "answered"},
        {"another user", asNobody, "refused"},
        // Even past the file permissions, the host checks who is calling.
        {"another user able to override file permissions",
         asNobody + QStringList{"--inh-caps=+dac_override", "--ambient-caps=+dac_override"},
         "dropped"},
    };
    for (const Case& c : cases) {
        // Without setpriv flags the probe's first element is the program and the rest its
        // arguments. With flags, setpriv is the program and the whole probe command follows them.
        const Finished result = c.setpriv.isEmpty()
                                    ? host.run(probe[0], probe.mid(1))
                                    : host.run("/usr/bin/setpriv", c.setpriv + probe);
        EXPECT_EQ(result.output.trimmed(), QString(c.expected)) << c.who;
    }
}

// Permissions of a path, as octal digits.
mode_t modeOf(const QString& path) {
    struct stat info {};
    // A failed stat returns 07777, which the masked result below can never equal, so a missing
    // path fails the comparison with 0700 or 0600.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    // Drops the file type and special bits: a regular file's 0100600 becomes 0600.
    return info.st_mode & 0777;
}

// Started with umask 000, the host still keeps its settings (with the paired
// devices) and its picture log to the user alone.
TEST(HeadlessHost, ItsFoldersAndFilesAreTheUsersAloneWhateverTheUmask) {
    const quint16 port = freePort();
    UserFolders folders;
    // With umask 0 the system takes no permissions away: a file created with 0666 stays 0666. The
    // strict modes checked below must therefore come from the host itself.
    HeadlessHost host(folders.environment(port), kHost, [] { ::umask(0); });
    ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();
    const test::PairedDevice device = test::pairDevice(host, port, folders.dir.filePath("device"));
    test::onDevice([&] {
        auto session = test::openSession(port, device);
        // The stream is started because the picture log is looked for below; pairing alone
        // accounts for the settings file.
        session.sendMessage(msg::kStreamStart, asBytes("{}"));
        // Other messages may come before kStreamStarted and are skipped. If it never comes the
        // loop just ends, and the check that the log exists is left to notice.
        while (auto m = session.receiveMessage(10s)) {
            if (m->type == msg::kStreamStarted)
                return;
        }
    });
    ::kill(pid_t(host.process.processId()), SIGINT);
    // The files are examined after the host has ended, so it can no longer write or replace them.
    ASSERT_TRUE(test::runUntil([&] { return host.process.state() == QProcess::NotRunning; }));

    const QString settingsFolder = folders.dir.filePath("config/Quorlaven");
    const QString settings = settingsFolder + "/Quorlaven Host.ini";
    // QFile::size is 0 for a missing file, so this covers both a missing and an empty one.
    ASSERT_TRUE(QFile(settings).size() > 0);
    EXPECT_EQ(modeOf(settingsFolder), 0700u);
    EXPECT_EQ(modeOf(settings), 0600u);
    const QString log = folders.streamLogPath();
    ASSERT_TRUE(QFile::exists(log));
    EXPECT_EQ(modeOf(QFileInfo(log).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(log), 0600u);
}

}  // namespace
}  // namespace qv
