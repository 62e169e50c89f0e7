#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/connection/host_server.h"
#include "app/discovery/advertiser.h"
#include "support/event_loop.h"
#include "support/manual_clock.h"
#include "support/qt_test_paths.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// A private avahi-daemon on the loopback interface, on a private system bus.
class PrivateAvahi {
public:
    enum class Publishing { Allowed, Refused };

    explicit PrivateAvahi(Publishing publishing = Publishing::Allowed) {
        QStringList arguments{dir.path()};
        if (publishing == Publishing::Refused)
            arguments << QStringLiteral("--no-publishing");
        // One daemon answers mDNS on the machine at a time: a test that runs
        // beside another one waits for the other's daemon to go.
        QProcess start;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            start.start(qv::test::qSourcePath("scripts/start-avahi.sh"), arguments);
            if (!start.waitForFinished(20000)) {
                error = "start-avahi.sh did not finish";
                return;
            }
            error = QString::fromUtf8(start.readAllStandardError());
            const bool busy = error.contains("already running") ||
                              error.contains("another avahi-daemon is running");
            if (start.exitCode() == 0 || !busy || std::chrono::steady_clock::now() > deadline)
                break;
            test::runUntil([] { return false; }, 250ms);
        }
        if (start.exitCode() != 0)
            return;
        for (const QString& line : QString::fromUtf8(start.readAllStandardOutput()).split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                values[line.left(eq)] = line.mid(eq + 1);
        }
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", values["DBUS_SYSTEM_BUS_ADDRESS"].toUtf8());
    }
    ~PrivateAvahi() {
        for (const char* pid : {"QV_AVAHI_PID", "QV_BUS_PID"}) {
            if (values.contains(pid))
                QProcess::execute("kill", {values[pid]});
        }
        test::runUntil(
            [] {
                QProcess pgrep;
                pgrep.start("pgrep", {"-x", "avahi-daemon"});
                pgrep.waitForFinished();
                return pgrep.exitCode() != 0;
            },
            3s);
    }
    bool ok() const { return values.contains("QV_AVAHI_PID"); }

    // "=" lines of avahi-browse: resolved services of our type.
    QStringList browse() const {
        QProcess browser;
        browser.start("avahi-browse", {"-rpt", ServiceDescription::kType});
        browser.waitForFinished(10000);
        QStringList resolved;
        for (const QString& line : QString::fromUtf8(browser.readAllStandardOutput()).split('\n')) {
            if (line.startsWith("=;"))
                resolved << line;
        }
        return resolved;
    }

    QTemporaryDir dir;
    QString error;
    QMap<QString, QString> values;
};

// As the application wires them: advertised while listening with hosting on.
void advertiseWhileHosting(HostServer& server, Advertiser& advertiser) {
    QObject::connect(&server, &HostServer::changed, &advertiser,
                     [&] { advertiser.setActive(server.isRunning() && server.hostingEnabled()); });
}

TEST(Advertisement, EnablingHostingAdvertisesAndDisablingWithdraws) {
    PrivateAvahi avahi;
    ASSERT_TRUE(avahi.ok()) << avahi.error.toStdString();

    test::ManualClock clock;
    HostServer server(HostPorts{0, 0}, clock);
    Advertiser advertiser;
    advertiseWhileHosting(server, advertiser);
    const QString id = "0123456789abcdef0123456789abcdef";
    advertiser.setServiceSource([&] {
        return ServiceDescription{"Studio PC", server.tcpPort(), {{"id", id}, {"os", "linux"}}};
    });
    server.setHostingEnabled(true);
    server.start();
    ASSERT_TRUE(server.isRunning());
    EXPECT_FALSE(advertiser.error()) << advertiser.error()->toStdString();

    QStringList seen;
    ASSERT_TRUE(test::runUntil([&] { return !(seen = avahi.browse()).isEmpty(); }, 10s));
    const QStringList fields = seen.first().split(';');
    ASSERT_GE(fields.size(), 10);
    EXPECT_EQ(fields[3], "Studio\\032PC");
    EXPECT_EQ(fields[8].toInt(), server.tcpPort());
    EXPECT_EQ(fields[9], QStringLiteral("\"id=%1\" \"os=linux\"").arg(id));

    // The device side finds it too.
    QProcess discover;
    discover.start(qv::test::qBinPath("quorlaven-device"), {"discover"});
    ASSERT_TRUE(test::runUntil([&] { return discover.state() == QProcess::NotRunning; }, 15s));
    const QString listed = QString::fromUtf8(discover.readAllStandardOutput());
    EXPECT_EQ(discover.exitCode(), 0) << discover.readAllStandardError().toStdString();
    EXPECT_TRUE(listed.contains("Studio PC")) << listed.toStdString();
    // Resolved over loopback, as 127.0.0.1 or [::1].
    EXPECT_TRUE(listed.contains(QStringLiteral("]:%1").arg(server.tcpPort())) ||
                listed.contains(QStringLiteral("127.0.0.1:%1").arg(server.tcpPort())))
        << listed.toStdString();
    EXPECT_TRUE(listed.contains("host id: " + id)) << listed.toStdString();

    server.setHostingEnabled(false);
    EXPECT_FALSE(advertiser.isAdvertised());
    EXPECT_TRUE(server.isRunning());
    EXPECT_TRUE(test::runUntil([&] { return avahi.browse().isEmpty(); }, 10s));
}

// A daemon whose publishing is disabled refuses the registration at once:
// the host is blocked, not failed, and tries again every interval while
// hosting is on.
TEST(Advertisement, ARefusalBlocksAndIsRetriedWhileHosting) {
    PrivateAvahi refusing(PrivateAvahi::Publishing::Refused);
    ASSERT_TRUE(refusing.ok()) << refusing.error.toStdString();
    test::ManualClock clock;
    HostServer server(HostPorts{0, 0}, clock);
    Advertiser advertiser;
    advertiser.setRetryInterval(100ms);
    advertiseWhileHosting(server, advertiser);
    advertiser.setServiceSource([&] {
        return ServiceDescription{"Blocked PC", server.tcpPort(), {}};
    });
    server.setHostingEnabled(true);
    server.start();
    ASSERT_TRUE(server.isRunning());
    EXPECT_TRUE(advertiser.blocked()) << advertiser.error().value_or("no error").toStdString();
    EXPECT_FALSE(server.startError()) << server.startError()->toStdString();

    int attempts = 0;
    QObject::connect(&advertiser, &Advertiser::changed, [&] { ++attempts; });
    EXPECT_TRUE(test::runUntil([&] { return attempts >= 3; }, 5s)) << "not retried";
    EXPECT_TRUE(advertiser.blocked());

    server.setHostingEnabled(false);
    const int stopped = attempts;
    test::runUntil([] { return false; }, 400ms);
    EXPECT_EQ(attempts, stopped) << "retried while hosting is off";
}

TEST(Advertisement, WithoutTheDaemonHostingStillWorks) {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    test::ManualClock clock;
    HostServer server(HostPorts{0, 0}, clock);
    Advertiser advertiser;
    advertiseWhileHosting(server, advertiser);
    advertiser.setServiceSource([&] { return ServiceDescription{"PC", server.tcpPort(), {}}; });
    server.setHostingEnabled(true);
    server.start();
    EXPECT_TRUE(server.isRunning());
    ASSERT_TRUE(advertiser.error());
    EXPECT_FALSE(advertiser.error()->isEmpty());
    EXPECT_FALSE(server.startError());
}

}  // namespace
}  // namespace qv
