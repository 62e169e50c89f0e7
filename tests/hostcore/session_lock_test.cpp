// The lock state, keep-awake and unlock exports against a logind stand-in
// (python3-dbusmock's template on a private bus), and waking against Xvfb's
// screensaver.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "host_core_library.h"
#include "xvfb_server.h"

// Last: Xlib's macros clash with gtest's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

std::string assignment(const std::string& text, const std::string& name) {
    const auto at = text.find(name + "=");
    if (at == std::string::npos)
        return {};
    const auto start = at + name.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// A logind stand-in whose bus is the process's system bus while it lives.
class LogindStandIn {
public:
    LogindStandIn() {
        const std::string out = run("bash " QV_SOURCE_DIR "/scripts/start-logind-mock.sh");
        address_ = assignment(out, "DBUS_SYSTEM_BUS_ADDRESS");
        busPid_ = std::atoi(assignment(out, "QV_LOGIND_BUS_PID").c_str());
        mockPid_ = std::atoi(assignment(out, "QV_LOGIND_PID").c_str());
        if (!address_.empty())
            setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~LogindStandIn() {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (mockPid_ > 0)
            kill(mockPid_, SIGTERM);
        if (busPid_ > 0)
            kill(busPid_, SIGTERM);
    }
    bool ok() const { return !address_.empty() && mockPid_ > 0; }

    // gdbus call on the stand-in; returns what it printed.
    std::string call(const std::string& path, const std::string& method,
                     const std::string& args = {}) {
        return run("gdbus call --address '" + address_ + "' --dest org.freedesktop.login1" +
                   " --object-path " + path + " --method " + method + " " + args + " 2>&1");
    }
    void addSession(const std::string& id, int uid, const std::string& user, bool active) {
        call("/org/freedesktop/login1", "org.freedesktop.DBus.Mock.AddSession",
             id + " seat0 " + std::to_string(uid) + " " + user + (active ? " true" : " false"));
    }
    void setSession(const std::string& id, const std::string& property,
                    const std::string& variant) {
        call("/org/freedesktop/login1/session/" + id, "org.freedesktop.DBus.Properties.Set",
             "org.freedesktop.login1.Session " + property + " \"" + variant + "\"");
    }
    std::string inhibitors() {
        return call("/org/freedesktop/login1", "org.freedesktop.login1.Manager.ListInhibitors");
    }

private:
    std::string address_;
    int busPid_ = -1;
    int mockPid_ = -1;
};

class SessionLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logind.ok()) << "could not start the logind stand-in (scripts/start-logind-mock.sh)";
        // Found through the user's sessions: the test runs in none of its own.
        unsetenv("XDG_SESSION_ID");
    }
    qvtest::HostCoreLibrary& lib = qvtest::HostCoreLibrary::get();
    LogindStandIn logind;
};

TEST_F(SessionLockTest, FollowsTheLockedHintOfTheUsersSession) {
    logind.addSession("c1", int(getuid()), "me", true);
    EXPECT_EQ(lib.sessionLocked(), 0);
    logind.call("/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session.SetLockedHint",
                "true");
    EXPECT_EQ(lib.sessionLocked(), 1);
    logind.call("/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session.SetLockedHint",
                "false");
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

TEST(UnlockTest, RefusesBadArgumentsAndReportsNoServiceWithoutOne) {
    auto& lib = qvtest::HostCoreLibrary::get();
    const std::u16string password(257, u'x');
    const auto* units = reinterpret_cast<const uint16_t*>(password.data());
    EXPECT_EQ(lib.unlock(nullptr, 4), 0);
    EXPECT_EQ(lib.unlock(units, 0), 0);
    EXPECT_EQ(lib.unlock(units, 257), 0);
    // No lock-screen service on this machine: no connection, no system error.
    EXPECT_EQ(lib.unlock(units, 256), -2);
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
