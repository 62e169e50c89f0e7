// The desktop program's window against a real host: what the status card
// says, the pairing prompt driven by a real device pairing over loopback,
// and the paired-device rows. Clicks go through Qt's event delivery at the
// controls' places on the screen; screenshots land in the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "app/host_application.h"
#include "app/ui/update_prompt.h"
#include "app/update/update_offer.h"
#include "app/update/update_source.h"
#include "device/handshake_client.h"
#include "protocol/message_type.h"
#include "runner/desktop_program.h"
#include "support/event_loop.h"
#include "support/qt_test_paths.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::runUntil;

const device::DeviceIdentity& officePhone() {
    static const device::DeviceIdentity identity{"dev-office-phone", P256KeyPair::generate(),
                                                 "Office iPhone", "ios"};
    return identity;
}

class DesktopWindowTest : public testing::Test {
protected:
    // Each test is a new user: settings, paired devices and secrets of its own.
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(name, QFile::encodeName(user.filePath(name)));
    }
    void TearDown() override {
        desktop.reset();
        host.reset();
    }

    void open(QStringList languages = {"en"}, bool startHosting = true) {
        host = std::make_unique<HostApplication>();
        host->pairing().approvals().setLimits(20s, 20s);
        desktop = std::make_unique<DesktopProgram>(
            *host,
            DesktopProgram::Options{
                false, std::move(languages),
                AutostartEntry(qv::test::qBinPath("quorlaven_host"), config.path()),
                LockScreenService({.settingsFile = config.filePath("service.conf"),
                                   .bundledProgram = {},
                                   .installedProgram = {}}),
                // Named as a packaged build names it, so the update question
                // reads as users see it; nothing is fetched from it here.
                UpdateSource::at(QStringLiteral("https://updates.quorlaven.example"), QString())});
        QString error;
        ASSERT_TRUE(desktop->start(&error)) << error.toStdString();
        ASSERT_TRUE(runUntil([&] { return desktop->window().isExposed(); }));
        if (!startHosting)
            return;
        host->server().setHostingEnabled(true);
        host->start();
        ASSERT_TRUE(runUntil([&] { return host->server().isRunning(); }));
    }

    // A control of the window by its name; null while there is none. Rows
    // made by a repeater are found only among the visual children.
    static QObject* findIn(QObject* node, const QString& name) {
        if (node->objectName() == name)
            return node;
        for (QObject* child : node->children()) {
            if (QObject* found = findIn(child, name))
                return found;
        }
        if (auto* item = qobject_cast<QQuickItem*>(node)) {
            for (QQuickItem* child : item->childItems()) {
                if (QObject* found = findIn(child, name))
                    return found;
            }
        }
        return nullptr;
    }
    QObject* find(const char* name) {
        return findIn(desktop->window().contentItem(), QString::fromLatin1(name));
    }
    QVariant read(const char* name, const char* property) {
        QObject* control = find(name);
        return control ? control->property(property) : QVariant();
    }
    QString text(const char* name) { return read(name, "text").toString(); }
    bool visible(const char* name) { return read(name, "visible").toBool(); }

    // A person's click in the middle of the control.
    void click(QObject* control) {
        ASSERT_NE(control, nullptr);
        auto* item = qobject_cast<QQuickItem*>(control);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&desktop->window(), Qt::LeftButton, {}, middle.toPoint());
    }
    void click(const char* name) { click(find(name)); }

    // A device asks to pair from `from`; the test answers in the window.
    std::future<device::PairingOutcome> startPairing(std::string* codeOnDevice,
                                                     std::string from = "127.0.0.1") {
        const quint16 port = host->server().tcpPort();
        return std::async(std::launch::async, [port, codeOnDevice, from] {
            auto connection = device::DeviceConnection::open("127.0.0.1", port, 2s, from);
            auto outcome = device::pair(
                connection, officePhone(),
                [codeOnDevice](const std::string& code) { *codeOnDevice = code; }, 5s, 30s);
            device::exchangeInformation(connection, Json{{"name", "Office iPhone"}}, 5s);
            return outcome;
        });
    }
    bool promptShown() {
        return desktop->pairingPrompt().isOpen() && read("pairingPrompt", "opened").toBool();
    }
    device::PairingOutcome pairThroughPrompt() {
        std::string code;
        auto pairing = startPairing(&code);
        EXPECT_TRUE(runUntil([this] { return promptShown(); }));
        click("allowButton");
        EXPECT_TRUE(
            runUntil([&] { return pairing.wait_for(0s) == std::future_status::ready; }, 10s));
        // The prompt fades out before the window takes clicks again.
        EXPECT_TRUE(runUntil([&] { return !read("pairingPrompt", "visible").toBool(); }));
        return pairing.get();
    }

    // "…" on the only device, then "Unpair": the question opens.
    void askToUnpair() {
        click("deviceMenuButton");
        ASSERT_TRUE(runUntil([&] { return read("unpairMenuItem", "visible").toBool(); }));
        click("unpairMenuItem");
        ASSERT_TRUE(runUntil([&] { return read("unpairDialog", "opened").toBool(); }));
    }

    void screenshot(const QString& name) {
        runUntil([] { return false; }, 300ms);  // let animations finish
        const QString folder = qv::test::qBinPath("../screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(desktop->window().grabWindow().save(folder + '/' + name + ".png"));
    }

    QTemporaryDir user;
    QTemporaryDir config;
    std::unique_ptr<HostApplication> host;
    std::unique_ptr<DesktopProgram> desktop;
};

TEST_F(DesktopWindowTest, TheStatusCardSaysWhatTheHostIsDoing) {
    open({"en"}, false);
    EXPECT_EQ(text("statusTitle"), "Almost ready");
    EXPECT_EQ(read("statusDot", "kind"), "neutral");

    host->server().setHostingEnabled(true);
    host->start();
    ASSERT_TRUE(runUntil([&] { return host->server().isRunning(); }));
    // These tests have no DNS-SD daemon: devices must use the address, and
    // the host is not called ready.
    ASSERT_TRUE(runUntil([&] { return host->advertiser().error().has_value(); }));
    EXPECT_EQ(text("statusTitle"), "Almost ready");
    EXPECT_EQ(read("statusDot", "kind"), "amber");
    EXPECT_EQ(text("statusLine"), "Devices can't find this computer on the network (" +
                                      *host->advertiser().error() +
                                      "); they can still connect by its address.");
    EXPECT_FALSE(visible("setupCard"));
    EXPECT_FALSE(visible("adminSwitch"));  // no lock-screen service on this machine
    EXPECT_EQ(
        text("versionLine"),
        "Version " + desktop->systemChannel().channel().callRunner("version").value.toString());

    for (int i = 0; i < 3; ++i)
        host->pairing().guard().recordFailure();
    host->pairing().pauseStarted();
    EXPECT_EQ(text("statusLine"),
              "Pairing is paused for 10 minutes after repeated failed attempts.");

    host->server().setStartError("the port is in use");
    EXPECT_EQ(text("statusLine"), "Couldn't start hosting: the port is in use");
    // The tray says the same in its first line.
    EXPECT_EQ(desktop->tray().labels().value("status"), "Almost ready");
}

TEST_F(DesktopWindowTest, APairingRequestShowsTheCodeAndAllowPairs) {
    open();
    desktop->window().close();  // in the tray
    ASSERT_FALSE(desktop->window().isVisible());
    std::string codeOnDevice;
    auto pairing = startPairing(&codeOnDevice);
    ASSERT_TRUE(runUntil([this] { return promptShown(); }));
    EXPECT_TRUE(desktop->window().isVisible());

    EXPECT_EQ(text("promptTitle"), "Allow Office iPhone to connect?");
    EXPECT_EQ(text("promptAddress"), "127.0.0.1");
    const QString shown =
        desktop->pairingPrompt().firstDigits() + desktop->pairingPrompt().lastDigits();
    EXPECT_EQ(desktop->pairingPrompt().firstDigits().size(), 3);
    EXPECT_EQ(desktop->pairingPrompt().lastDigits().size(), 3);
    screenshot("prompt-en-light");

    click("allowButton");
    ASSERT_TRUE(runUntil([&] { return pairing.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_NO_THROW(pairing.get());
    EXPECT_EQ(shown.toStdString(), codeOnDevice);
    EXPECT_TRUE(runUntil([&] { return !read("pairingPrompt", "visible").toBool(); }));
    ASSERT_EQ(desktop->mainScreen().devices()->count(), 1);
    EXPECT_EQ(desktop->mainScreen().devices()->rows()[0].name, "Office iPhone");
    EXPECT_EQ(desktop->mainScreen().devices()->rows()[0].avatar, "phone");
}

TEST_F(DesktopWindowTest, AWithdrawnRequestClosesThePromptAndALateClickAllowsNothing) {
    open();
    host->pairing().approvals().setLimits(600ms, 600ms);
    std::string code;
    auto pairing = startPairing(&code);
    ASSERT_TRUE(runUntil([this] { return promptShown(); }));
    const quint64 withdrawn = host->pairing().pending()->serial;

    ASSERT_TRUE(runUntil([&] { return !read("pairingPrompt", "visible").toBool(); }, 5s));
    EXPECT_FALSE(desktop->pairingPrompt().isOpen());
    desktop->pairingPrompt().decide(true);  // a click that arrives too late
    ASSERT_TRUE(runUntil([&] { return pairing.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_THROW(pairing.get(), device::HandshakeRefused);
    EXPECT_EQ(desktop->mainScreen().devices()->count(), 0);

    // Nor can a decision meant for the old request settle the next one
    // (from another address: this one cools down after a refusal).
    host->pairing().approvals().setLimits(20s, 20s);
    auto next = startPairing(&code, "127.0.0.2");
    ASSERT_TRUE(runUntil([this] { return promptShown(); }));
    EXPECT_FALSE(host->pairing().approvals().decide(withdrawn, true));
    click("denyButton");
    ASSERT_TRUE(runUntil([&] { return next.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_THROW(next.get(), device::HandshakeRefused);
    EXPECT_EQ(desktop->mainScreen().devices()->count(), 0);
}

TEST_F(DesktopWindowTest, ThePromptWorksWithTheKeyboardAlone) {
    open();
    std::string code;
    auto first = startPairing(&code);
    ASSERT_TRUE(runUntil([this] { return promptShown(); }));
    QTest::keyClick(&desktop->window(), Qt::Key_Escape);  // denies
    ASSERT_TRUE(runUntil([&] { return first.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_THROW(first.get(), device::HandshakeRefused);
    ASSERT_TRUE(runUntil([&] { return !read("pairingPrompt", "visible").toBool(); }));

    // Deny has the focus first; Tab moves to Allow and Enter presses it.
    auto second = startPairing(&code, "127.0.0.2");
    ASSERT_TRUE(runUntil([this] { return promptShown(); }));
    EXPECT_TRUE(read("denyButton", "activeFocus").toBool());
    QTest::keyClick(&desktop->window(), Qt::Key_Tab);
    EXPECT_TRUE(read("allowButton", "activeFocus").toBool());
    QTest::keyClick(&desktop->window(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return second.wait_for(0s) == std::future_status::ready; }, 10s));
    EXPECT_NO_THROW(second.get());
    EXPECT_EQ(desktop->mainScreen().devices()->count(), 1);
}

TEST_F(DesktopWindowTest, AWatchingDeviceShowsItsLineAndCanBeDisconnected) {
    open();
    const device::PairingOutcome paired = pairThroughPrompt();
    const quint16 port = host->server().tcpPort();
    auto watching = std::async(std::launch::async, [&] {
        auto c = device::DeviceConnection::open("127.0.0.1", port, 2s);
        device::reconnect(c, officePhone().id, officePhone().signingKey, paired.pairedSecret, 5s);
        device::exchangeInformation(c, Json{{"name", "Office iPhone"}}, 5s);
        c.sendMessage(msg::kStreamStart, Bytes{'{', '}'});
        bool started = false, toldToLeave = false;
        while (auto m = c.receiveMessage(15s)) {
            started = started || m->type == msg::kStreamStarted;
            if (m->type == msg::kHostDisconnect) {
                toldToLeave = true;
                break;
            }
        }
        return started && toldToLeave;
    });
    ASSERT_TRUE(runUntil([&] { return text("deviceSubtitle") == "Viewing your screen"; }, 15s));
    EXPECT_TRUE(visible("disconnectButton"));
    screenshot("main-en-light-watching");

    click("disconnectButton");
    ASSERT_TRUE(runUntil([&] { return watching.wait_for(0s) == std::future_status::ready; }, 15s));
    EXPECT_TRUE(watching.get());
    ASSERT_TRUE(runUntil([&] { return text("deviceSubtitle").startsWith("Paired "); }));
    EXPECT_FALSE(visible("disconnectButton"));
    EXPECT_EQ(desktop->mainScreen().devices()->count(), 1);  // still paired
}

// A device that is connected without watching has no button in its row:
// its menu offers Disconnect beside Unpair.
TEST_F(DesktopWindowTest, AConnectedDeviceCanBeDisconnectedFromItsMenu) {
    open();
    const device::PairingOutcome paired = pairThroughPrompt();
    const quint16 port = host->server().tcpPort();
    auto session = std::async(std::launch::async, [&] {
        auto c = device::DeviceConnection::open("127.0.0.1", port, 2s);
        device::reconnect(c, officePhone().id, officePhone().signingKey, paired.pairedSecret, 5s);
        device::exchangeInformation(c, Json{{"name", "Office iPhone"}}, 5s);
        while (auto m = c.receiveMessage(15s)) {
            if (m->type == msg::kHostDisconnect)
                return true;
        }
        return false;
    });
    ASSERT_TRUE(runUntil([&] { return !host->server().connections().empty(); }, 15s));
    EXPECT_FALSE(visible("disconnectButton"));
    click("deviceMenuButton");
    // Clicked once the menu has opened: its items move while it opens.
    ASSERT_TRUE(runUntil([&] { return read("deviceMenu", "opened").toBool(); }));
    ASSERT_TRUE(read("disconnectMenuItem", "visible").toBool());
    click("disconnectMenuItem");
    ASSERT_TRUE(runUntil([&] { return session.wait_for(0s) == std::future_status::ready; }, 15s));
    EXPECT_TRUE(session.get());
    EXPECT_EQ(desktop->mainScreen().devices()->count(), 1);  // still paired
}

TEST_F(DesktopWindowTest, UnpairAsksFirst) {
    open();
    pairThroughPrompt();
    ASSERT_EQ(desktop->mainScreen().devices()->count(), 1);

    askToUnpair();
    EXPECT_EQ(read("unpairDialog", "title"), "Unpair Office iPhone?");
    screenshot("unpair-en-light");
    click("cancelUnpairButton");
    ASSERT_TRUE(runUntil([&] { return !read("unpairDialog", "visible").toBool(); }));
    EXPECT_EQ(desktop->mainScreen().devices()->count(), 1);
    EXPECT_TRUE(host->devices().isPaired(QString::fromStdString(officePhone().id)));

    askToUnpair();
    click("confirmUnpairButton");
    ASSERT_TRUE(runUntil([&] { return desktop->mainScreen().devices()->count() == 0; }));
    EXPECT_FALSE(host->devices().isPaired(QString::fromStdString(officePhone().id)));
    EXPECT_TRUE(visible("noDevices"));
}

// Pictures of the window and the prompt to look at, in three languages and
// both colour schemes; right to left in Arabic.
TEST_F(DesktopWindowTest, Screenshots) {
    for (const char* language : {"en", "de", "ar"}) {
        open({language});
        pairThroughPrompt();
        // The notices under the status line, as a failed pairing and a
        // keyring that could not take a secret leave them.
        host->pairing().failed(QStringLiteral("Pixel 8"),
                               QStringLiteral("storing a secret: the keyring is locked"));
        host->pairing().keptInFile(QStringLiteral("the keyring has no default collection"));
        for (const bool dark : {false, true}) {
            desktop->colorScheme().setDark(dark);
            const QString suffix = QStringLiteral("%1-%2").arg(language, dark ? "dark" : "light");
            screenshot("main-" + suffix);
            std::string code;
            auto pairing = startPairing(&code, dark ? "127.0.0.3" : "127.0.0.2");
            ASSERT_TRUE(runUntil([this] { return promptShown(); }));
            screenshot("prompt-" + suffix);
            click("denyButton");
            runUntil([&] { return pairing.wait_for(0s) == std::future_status::ready; }, 10s);

            // The update question and a notice, as the updater shows them.
            auto asked = desktop->updatePrompt().askToInstall(
                UpdateOffer{QStringLiteral("0.2.0 (190)"), 190, {}, {}, {}});
            ASSERT_TRUE(runUntil([this] { return visible("updateDialog"); }));
            screenshot("update-" + suffix);
            click("laterButton");
            desktop->updatePrompt().notify(UpdateFront::Notice::UpToDate);
            ASSERT_TRUE(runUntil([this] { return visible("updateNotice"); }));
            screenshot("notice-" + suffix);
        }
        EXPECT_EQ(QGuiApplication::layoutDirection(),
                  QString(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        desktop.reset();
        host.reset();
        SetUp();  // the next language starts afresh
    }
}

}  // namespace
}  // namespace qv
