#include <gtest/gtest.h>
#include <QProcess>
#include <QTcpServer>
#include <csignal>

#include "device/device_connection.h"
#include "protocol/protocol_error.h"
#include "support/event_loop.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// The real host program, started the way the README starts it.
class HeadlessHost {
public:
    explicit HeadlessHost(quint16 port) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORLAVEN_TCP_PORT", QString::number(port));
        env.insert("QUORLAVEN_UDP_PORT", QString::number(port + 1));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QV_BIN_DIR "/quorlaven_host"), {"--headless"});
    }
    ~HeadlessHost() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

    bool waitForOutput(const QString& text) {
        return test::runUntil([&] {
            output += QString::fromUtf8(process.readAll());
            return output.contains(text);
        });
    }

    QProcess process;
    QString output;
};

TEST(HeadlessHost, ServesTheControlPortAndStopsCleanlyOnInterrupt) {
    const quint16 port = freePort();
    HeadlessHost host(port);
    ASSERT_TRUE(host.waitForOutput(QStringLiteral("Hosting enabled on TCP port %1").arg(port)))
        << host.output.toStdString();

    // A first message of an unknown version is dropped without a reply.
    const bool closedSilently = test::onDevice([&] {
        auto device = device::DeviceConnection::open("127.0.0.1", port, 2s);
        device.writeHandshake(Json{{"id", "x"}, {"v", 2}, {"t", "hello"}});
        try {
            return !device.readFrame(3s).has_value();
        } catch (const ProtocolError&) {
            return false;
        }
    });
    EXPECT_TRUE(closedSilently);

    ::kill(pid_t(host.process.processId()), SIGINT);
    ASSERT_TRUE(test::runUntil([&] { return host.process.state() == QProcess::NotRunning; }));
    host.output += QString::fromUtf8(host.process.readAll());
    EXPECT_EQ(host.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process.exitCode(), 0);
    EXPECT_TRUE(host.output.contains("Stopping.")) << host.output.toStdString();
}

TEST(HeadlessHost, SecondHostOnTheSamePortReportsTheBindError) {
    const quint16 port = freePort();
    HeadlessHost first(port);
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("on TCP port %1").arg(port)));
    HeadlessHost second(port);
    EXPECT_TRUE(second.waitForOutput(QStringLiteral("Could not start hosting: ")))
        << second.output.toStdString();
}

}  // namespace
}  // namespace qv
