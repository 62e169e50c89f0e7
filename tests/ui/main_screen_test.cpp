// What the main screen makes of the runner's answers: the lock-screen
// service's states, starting at login on the first run, and the admin switch.
// The runner here is a script on the channel; the host is the real one.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <map>

#include "app/host_application.h"
#include "app/settings/preference_keys.h"
#include "app/ui/language.h"
#include "app/ui/main_screen.h"
#include "app/ui/runner_calls.h"
#include "app/util/method_channel.h"
#include "support/event_loop.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::runUntil;

class MainScreenTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(name, QFile::encodeName(user.filePath(name)));
        ASSERT_TRUE(installMessages(*QCoreApplication::instance(), english, "en"));
        host = std::make_unique<HostApplication>();
        channel.setRunnerHandler([this](const QString& method, const QVariant& argument) {
            calls.push_back(method + '=' + argument.toString());
            if (method == "setMenu")
                lastMenu = argument;
            if (method == "setLaunchAtLogin") {
                answers["launchAtLogin"] = argument;
                return MethodResult::of(argument);
            }
            if (method == "adminControl" && !adminReads.empty()) {
                const bool next = adminReads.front();
                adminReads.erase(adminReads.begin());
                return MethodResult::of(next);
            }
            const auto found = answers.find(method);
            return found == answers.end() ? MethodResult::notImplemented()
                                          : MethodResult::of(found->second);
        });
    }

    void TearDown() override { QCoreApplication::removeTranslator(&english); }

    std::unique_ptr<MainScreen> openScreen() {
        auto screen = std::make_unique<MainScreen>(
            HostView{host->server(), host->pairing(), host->advertiser(), host->devices(),
                     host->viewers(), host->commands(), host->preferences(), host->sharing()},
            runner, "en");
        screen->setRefreshInterval(20ms);
        screen->start();
        return screen;
    }
    int callsOf(const QString& prefix) const {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const QString& c) { return c.startsWith(prefix); }));
    }

    QTemporaryDir user;
    QTranslator english;
    std::unique_ptr<HostApplication> host;
    MethodChannel channel{kHostSystemChannel};
    RunnerCalls runner{channel};
    std::map<QString, QVariant> answers{{"launchAtLogin", false}, {"adminControl", false}};
    std::vector<bool> adminReads;
    QStringList calls;
    QVariant lastMenu;
};

TEST_F(MainScreenTest, TheLockScreenServiceNeedsSetupUntilItIsReady) {
    // Nothing to advertise: only the lock-screen service decides here.
    host->advertiser().setServiceSource({});
    host->server().setHostingEnabled(true);
    host->start();
    ASSERT_TRUE(runUntil([&] { return host->server().isRunning(); }));

    answers["lockScreenService"] = "missing";
    auto screen = openScreen();
    EXPECT_TRUE(screen->setupNeeded());
    EXPECT_TRUE(screen->lockNeedsAttention());
    EXPECT_EQ(screen->lockRowTitle(), "Lock screen: see and unlock it from your device");
    EXPECT_FALSE(screen->adminSwitchVisible());
    EXPECT_EQ(screen->statusTitle(), "Almost ready");
    EXPECT_EQ(screen->dot(), "amber");
    EXPECT_EQ(screen->statusLine(), "Finish setup below to appear on your network");

    // Installed meanwhile: the next refresh notices by itself.
    answers["lockScreenService"] = "ready";
    ASSERT_TRUE(runUntil([&] { return !screen->setupNeeded(); }, 2s));
    EXPECT_TRUE(screen->adminSwitchVisible());
    EXPECT_EQ(screen->statusTitle(), "Ready");
    EXPECT_EQ(screen->dot(), "green");
    // Nothing needs attention: the refreshing stops.
    const int refreshes = callsOf("lockScreenService");
    runUntil([] { return false; }, 200ms);
    EXPECT_EQ(callsOf("lockScreenService"), refreshes);

    answers["lockScreenService"] = "outdated";
    screen->installLockScreenService();  // refreshes after the attempt
    EXPECT_EQ(screen->lockRowTitle(), "Lock screen: update");
    EXPECT_TRUE(screen->adminSwitchVisible());

    // No service program at all: nothing to set up, and no admin switch.
    answers["lockScreenService"] = "unavailable";
    ASSERT_TRUE(runUntil([&] { return !screen->setupNeeded(); }, 2s));
    EXPECT_FALSE(screen->adminSwitchVisible());
    EXPECT_EQ(screen->statusTitle(), "Ready");
}

TEST_F(MainScreenTest, StartAtLoginIsSwitchedOnOnceOnTheFirstRun) {
    // Run from a build tree: nothing is switched on, and the first run of the
    // installed program still is the first.
    answers["launchAtLoginByDefault"] = false;
    auto fromBuild = openScreen();
    EXPECT_FALSE(fromBuild->launchAtLogin());
    EXPECT_EQ(callsOf("setLaunchAtLogin"), 0);
    fromBuild.reset();

    answers["launchAtLoginByDefault"] = true;
    auto first = openScreen();
    EXPECT_TRUE(first->launchAtLogin());
    EXPECT_EQ(callsOf("setLaunchAtLogin=true"), 1);
    EXPECT_EQ(host->preferences().flag(prefkeys::kLaunchAtLoginDefaulted), true);

    first->setLaunchAtLogin(false);
    EXPECT_FALSE(first->launchAtLogin());
    first.reset();
    auto later = openScreen();
    EXPECT_FALSE(later->launchAtLogin());
    EXPECT_EQ(callsOf("setLaunchAtLogin=true"), 1);
}

// The switch shows the setting as the service program left it, read once
// when the runner says the program has ended; nothing is asked meanwhile.
TEST_F(MainScreenTest, TheAdminSwitchShowsTheSettingOnceTheServiceProgramEnded) {
    answers["lockScreenService"] = "ready";
    auto screen = openScreen();
    EXPECT_FALSE(screen->adminControl());

    // Nothing could be started: the switch stays as it was.
    answers["setAdminControl"] = false;
    screen->setAdminControl(true);
    EXPECT_FALSE(screen->adminControl());

    answers["setAdminControl"] = true;
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "declined");
        screen->setAdminControl(true);
        const int reads = callsOf("adminControl=");
        runUntil([] { return false; }, 100ms);
        EXPECT_EQ(callsOf("adminControl="), reads) << "no polling while pkexec runs";
        adminReads = {accepted};
        screen->handleRunnerCall("adminControlSet", accepted);
        EXPECT_EQ(screen->adminControl(), accepted);
        EXPECT_TRUE(adminReads.empty());
    }
}

// No DNS-SD daemon here: devices cannot find the host, which the window says
// before the optional setup and the tray does not call ready.
TEST_F(MainScreenTest, WithoutTheNetworkDaemonTheHostIsNotReady) {
    host->server().setHostingEnabled(true);
    host->start();
    ASSERT_TRUE(runUntil([&] { return host->advertiser().error().has_value(); }));
    answers["lockScreenService"] = "missing";
    auto screen = openScreen();
    EXPECT_TRUE(screen->setupNeeded());
    EXPECT_EQ(screen->statusTitle(), "Almost ready");
    EXPECT_EQ(screen->dot(), "amber");
    EXPECT_TRUE(screen->statusLine().contains("avahi-daemon is not running"))
        << screen->statusLine().toStdString();
    EXPECT_EQ(lastMenu.toMap()["labels"].toMap()["status"], "Almost ready");
}

TEST_F(MainScreenTest, TheTrayLabelsFollowTheHost) {
    host->advertiser().setServiceSource({});
    auto screen = openScreen();
    auto status = [&] { return lastMenu.toMap()["labels"].toMap()["status"].toString(); };
    EXPECT_EQ(status(), "Almost ready");  // not listening yet
    EXPECT_EQ(lastMenu.toMap()["hosting"], false);
    const QVariantMap labels = lastMenu.toMap()["labels"].toMap();
    EXPECT_EQ(labels["open"], "Open Quorlaven Host");
    EXPECT_EQ(labels["updates"], "Check for Updates\u2026");
    EXPECT_EQ(labels["quit"], "Quit Quorlaven Host");

    host->server().setHostingEnabled(true);
    host->start();
    ASSERT_TRUE(runUntil([&] { return status() == "Ready"; }));
    EXPECT_EQ(lastMenu.toMap()["hosting"], true);
}

TEST(RunnerCallsTest, FittingWaitsForTheRunnerAndKeepsOnlyTheLatestHeight) {
    MethodChannel channel{kHostSystemChannel};
    RunnerCalls runner{channel};
    runner.setFitRetryInterval(10ms);
    runner.fitContent(300);
    runner.fitContent(420);  // replaces the first while nobody answers
    QVariantList fitted;
    runUntil([] { return false; }, 50ms);
    channel.setRunnerHandler([&](const QString& method, const QVariant& argument) {
        if (method == "fitContent")
            fitted << argument;
        return MethodResult::of();
    });
    ASSERT_TRUE(runUntil([&] { return !fitted.isEmpty(); }, 2s));
    runUntil([] { return false; }, 50ms);
    EXPECT_EQ(fitted, QVariantList{420.0});

    // A runner that stays away is given up on after its twenty chances.
    MethodChannel silent{kHostSystemChannel};
    RunnerCalls unanswered{silent};
    unanswered.setFitRetryInterval(10ms);
    unanswered.fitContent(100);
    runUntil([] { return false; }, 400ms);
    int late = 0;
    silent.setRunnerHandler([&](const QString&, const QVariant&) {
        ++late;
        return MethodResult::of();
    });
    runUntil([] { return false; }, 50ms);
    EXPECT_EQ(late, 0);
}

}  // namespace
}  // namespace qv
