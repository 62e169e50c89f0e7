// The lock state, keep-awake and unlock exports against a logind stand-in
// (python3-dbusmock's template on a private bus), and waking against Xvfb's
// screensaver.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "host_core_library.h"
#include "support/logind_stand_in.h"
#include "xvfb_server.h"

// Last: Xlib's macros clash with gtest's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

class SessionLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logind.ok()) << "could not start the logind stand-in (scripts/start-logind-mock.sh)";
        // Found through the user's sessions: the test runs in none of its own.
        unsetenv("XDG_SESSION_ID");
    }
    qvtest::HostCoreLibrary& lib = qvtest::HostCoreLibrary::get();
    qv::test::LogindStandIn logind;
};

TEST_F(SessionLockTest, FollowsTheLockedHintOfTheUsersSession) {
    logind.addSession("c1", int(getuid()), "me", true);
    EXPECT_EQ(lib.sessionLocked(), 0);
    logind.setLockedHint("c1", true);
    EXPECT_EQ(lib.sessionLocked(), 1);
    logind.setLockedHint("c1", false);
    EXPECT_EQ(lib.sessionLocked(), 0);
}

TEST_F(SessionLockTest, AGreeterInFrontOfTheUsersBackgroundSessionCountsAsLocked) {
    logind.addSession("c1", int(getuid()), "me", false);
    // Added last, the greeter is what seat0 shows.
    logind.addSession("c2", int(getuid()) + 1000, "greeter", true);
    logind.setSession("c2", "Class", "<'greeter'>");
    EXPECT_EQ(lib.sessionLocked(), 1);

    // Another user's desktop in front is not a sign-in screen: the own
    // session's hint decides.
    logind.setSession("c2", "Class", "<'user'>");
    EXPECT_EQ(lib.sessionLocked(), 0);
}

TEST_F(SessionLockTest, TheAnswerFollowsANewSystemBus) {
    logind.addSession("c1", int(getuid()), "me", true);
    logind.setLockedHint("c1", true);
    EXPECT_EQ(lib.sessionLocked(), 1);
    // The connection kept from the call above must not answer for the old bus.
    qv::test::LogindStandIn another;
    ASSERT_TRUE(another.ok());
    another.addSession("c1", int(getuid()), "me", true);
    EXPECT_EQ(lib.sessionLocked(), 0);
    another.setLockedHint("c1", true);
    EXPECT_EQ(lib.sessionLocked(), 1);
}

TEST_F(SessionLockTest, WithoutLogindOrASessionTheHostIsNeverLocked) {
    // Logind answers, but this user has no session.
    logind.addSession("c9", int(getuid()) + 1000, "other", true);
    EXPECT_EQ(lib.sessionLocked(), 0);
    // No bus at all.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_EQ(lib.sessionLocked(), 0);
}

bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 100; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(SessionLockTest, KeepAwakeHoldsOneIdleAndSleepInhibitorUntilSwitchedOff) {
    EXPECT_EQ(logind.inhibitors().find("idle:sleep"), std::string::npos);
    lib.keepAwake(1);
    lib.keepAwake(1);
    const std::string held = logind.inhibitors();
    EXPECT_NE(held.find("'idle:sleep', 'Quorlaven Host'"), std::string::npos) << held;
    EXPECT_NE(held.find("'block'"), std::string::npos) << held;
    EXPECT_EQ(held.find("idle:sleep"), held.rfind("idle:sleep")) << "a second inhibitor: " << held;
    lib.keepAwake(0);
    EXPECT_TRUE(eventually([&] { return logind.inhibitors().find("idle:sleep") == std::string::npos; }))
        << logind.inhibitors();
}

// The helper is reached at the socket of the session a device would see.
class UnlockExportTest : public SessionLockTest {
protected:
    void SetUp() override {
        SessionLockTest::SetUp();
        ASSERT_NE(mkdtemp(folder), nullptr);
        settings = std::string(folder) + "/host-service.conf";
        setenv("QUORLAVEN_SERVICE_SETTINGS", settings.c_str(), 1);
        setenv("QUORLAVEN_SERVICE_RUN_DIR", folder, 1);
    }
    void TearDown() override {
        unsetenv("QUORLAVEN_SERVICE_SETTINGS");
        unsetenv("QUORLAVEN_SERVICE_RUN_DIR");
        std::filesystem::remove_all(folder);
    }
    void writePipe() {
        FILE* f = std::fopen(settings.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("Pipe=0123456789abcdef0123456789abcdef\n", f);
        std::fclose(f);
    }
    int32_t unlock(std::size_t length) {
        const std::u16string password(length, u'x');
        return lib.unlock(reinterpret_cast<const uint16_t*>(password.data()), int32_t(length));
    }
    char folder[32] = "/tmp/qvhcUnlockXXXXXX";
    std::string settings;
};

TEST_F(UnlockExportTest, RefusesBadArgumentsAndReportsAMissingServiceOrHelper) {
    logind.addSession("7", int(getuid()), "me", true);
    EXPECT_EQ(lib.unlock(nullptr, 4), 0);
    EXPECT_EQ(unlock(0), 0);
    EXPECT_EQ(unlock(257), 0);
    // No lock-screen service (no "Pipe" setting): no connection, no system error.
    EXPECT_EQ(unlock(256), -2);
    // The service is installed but its helper does not listen: ENOENT (2) gives -4.
    writePipe();
    EXPECT_EQ(unlock(256), -4);
}

TEST_F(UnlockExportTest, ABackgroundSessionReachesTheHelperOfTheGreeterInFront) {
    logind.addSession("c1", int(getuid()), "me", false);
    logind.addSession("c2", int(getuid()) + 1000, "greeter", true);
    logind.setSession("c2", "Class", "<'greeter'>");
    writePipe();
    // A listener at the greeter's socket: reached, it is served as root's
    // or refused as not root's, but never missing.
    const std::string path = std::string(folder) + "/secure-c2-0123456789abcdef0123456789abcdef.sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(unlock(4), getuid() == 0 ? 1 : -1);
    close(listener);
}

class WakeTest : public qvtest::XvfbSuite {};

TEST_F(WakeTest, EndsARunningScreensaver) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetScreenSaver(d, 600, 600, PreferBlanking, AllowExposures);
    XForceScreenSaver(d, ScreenSaverActive);
    XSync(d, False);
    auto state = [d] {
        XScreenSaverInfo info{};
        XScreenSaverQueryInfo(d, DefaultRootWindow(d), &info);
        return info.state;
    };
    ASSERT_EQ(state(), ScreenSaverOn);
    qvtest::HostCoreLibrary::get().wake();
    EXPECT_EQ(state(), ScreenSaverOff);
    XCloseDisplay(d);
}

}  // namespace
