#include <gtest/gtest.h>

#include <fstream>

#include "session_fixture.h"
#include "support/test_paths.h"

namespace {

using qvtest::shell;
using qvtest::waitUntil;

constexpr char kPassword[] = "s3cret-Pw";
constexpr char kWrong[] = "wrong-Pw9";
constexpr char kOtherPassword[] = "0ther-Pw";

// Unlocking with PAM through pam_wrapper (a PAM stack of the test's own with
// one known user) and a stand-in X11 locker that only goes away when the
// right password is typed into it.
class UnlockTest : public qvtest::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const std::string modules = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so passdb=" + tree.root + "/passdb";
        shell("mkdir -p " + tree.root + "/pam.d");
        std::ofstream(tree.root + "/pam.d/quorlaven-host-unlock")
            << "auth required " << modules << "\naccount required " << modules << "\n";
        std::ofstream(tree.root + "/pam.d/other") << "auth required " << modules << "\n";
        std::ofstream(tree.root + "/passdb")
            << "nobody:" << kPassword << ":quorlaven-host-unlock\n"
            << "other:" << kOtherPassword << ":quorlaven-host-unlock\n";
        startHelper({"LD_PRELOAD=libpam_wrapper.so", "PAM_WRAPPER=1",
                     "PAM_WRAPPER_SERVICE_DIR=" + tree.root + "/pam.d"});
    }
    void lockScreen() {
        logind->setLocked("2", true);
        const std::string ready = tree.root + "/locker.out";
        locker = std::make_unique<qvtest::Child>(
            std::vector<std::string>{
                "/bin/sh", "-c",
                qv::test::binPath("qv_test_lock_window ") + kPassword + " > " + ready},
            std::vector<std::string>{});
        ASSERT_TRUE(waitUntil([&] { return shell("cat " + ready) == "locked\n"; }, 5000));
    }
    std::unique_ptr<qvtest::Child> locker;
};

TEST_F(UnlockTest, TheRightPasswordAsksLogindAndReachesTheLocker) {
    lockScreen();
    runner(std::string("unlock ") + kPassword + " sleep 300");
    // The stand-in's UnlockSession changes nothing, like a locker that does
    // not listen to logind: the helper types the password into it.
    EXPECT_EQ(locker->wait(10000), 0) << tree.log();
    EXPECT_EQ(logind->calls("UnlockSession", "2"), 1);
    const std::string log = tree.log();
    EXPECT_NE(log.find("unlock asked: locked 1, input desktop 'lock screen'"), std::string::npos) << log;
    EXPECT_NE(log.find("password check for 'nobody': accepted"), std::string::npos) << log;
    EXPECT_NE(log.find("pressed Enter"), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

TEST_F(UnlockTest, AWrongPasswordIsNeitherSentToLogindNorTyped) {
    lockScreen();
    runner(std::string("unlock ") + kWrong + " sleep 300");
    ASSERT_TRUE(waitUntil([&] { return tree.log().find("refused") != std::string::npos; }, 10000)) << tree.log();
    EXPECT_EQ(logind->calls("UnlockSession", "2"), 0);
    EXPECT_TRUE(locker->running());
    EXPECT_EQ(tree.log().find("typed"), std::string::npos);
    EXPECT_EQ(tree.log().find(kWrong), std::string::npos);
}

// Any program of the user can set the lock hint. With no locker up, the
// verified password must reach no window: not the focused one, not a
// full-screen one that does not hold the keyboard, not another user's.
struct StaleHintCase {
    const char* name;
    const char* what;
    const char* prefix;   // runs the window as another user
    const char* options;  // of the stand-in window
    const char* shown;    // what the window prints once it is up
    const char* reason;   // the helper's log
};

class UnlockUnderAStaleHintTest : public UnlockTest,
                                  public ::testing::WithParamInterface<StaleHintCase> {};

TEST_P(UnlockUnderAStaleHintTest, NoWindowButTheLockersReceivesThePassword) {
    const StaleHintCase& c = GetParam();
    logind->setLocked("2", true);
    const std::string out = tree.root + "/window.out";
    qvtest::Child window({"/bin/sh", "-c",
                          c.prefix + qv::test::binPath("qv_test_lock_window ") + kPassword +
                              c.options + " > " + out},
                         {});
    ASSERT_TRUE(waitUntil([&] { return shell("cat " + out) == std::string(c.shown) + "\n"; }, 5000))
        << c.what;
    runner(std::string("unlock ") + kPassword + " sleep 300");
    ASSERT_TRUE(
        waitUntil([&] { return tree.log().find("still locked: ") != std::string::npos; }, 10000))
        << c.what << ": " << tree.log();
    EXPECT_NE(tree.log().find(std::string("typed nothing, still locked: ") + c.reason),
              std::string::npos)
        << c.what << ": " << tree.log();
    EXPECT_EQ(tree.log().find("pressed Enter"), std::string::npos) << c.what;
    EXPECT_EQ(shell("cat " + out), std::string(c.shown) + "\n") << c.what;
    EXPECT_TRUE(window.running()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UnlockUnderAStaleHintTest,
    ::testing::Values(StaleHintCase{"OrdinaryWindow", "an ordinary focused window", "",
                                    " --no-grab --size 300x200", "focused",
                                    "no program holds the keyboard"},
                      StaleHintCase{"FullScreenWindowWithoutTheKeyboard",
                                    "a full-screen window without the keyboard", "", " --no-grab",
                                    "focused", "no program holds the keyboard"},
                      StaleHintCase{"AnotherUsersLocker", "another user's locker",
                                    "setpriv --reuid=65533 --regid=65533 --clear-groups ", "",
                                    "locked", "the window in front belongs to another user"}),
    [](const ::testing::TestParamInfo<StaleHintCase>& info) {
        return std::string(info.param.name);
    });

// 32 wrong passwords at once from the user's runner: one reaches PAM, the
// rest are refused before it, and no password reaches the log.
TEST_F(UnlockTest, ParallelPasswordGuessesMakeOneCheck) {
    lockScreen();
    shell("for i in $(seq 32); do " +
          runnerCommand(std::string("unlock ") + kWrong + " sleep 100") +
          " >/dev/null 2>&1 & done; wait");
    ASSERT_TRUE(
        waitUntil([&] { return tree.log().find("': refused") != std::string::npos; }, 10000))
        << tree.log();
    const std::string log = tree.log();
    auto count = [&](const std::string& text) {
        int n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("password check for 'nobody': refused (1 refused since the helper started)"), 1)
        << log;
    EXPECT_EQ(count("password check for 'nobody': refused"), 1) << log;
    EXPECT_GE(count("password check for 'nobody' not made: "), 1) << log;
    EXPECT_EQ(log.find(kWrong), std::string::npos);
    EXPECT_TRUE(locker->running());
}

// After a switch to the greeter, a device of the user switched away from
// unlocks with that user's password: the session is unlocked and brought
// back, and nothing is typed into the greeter.
TEST_F(UnlockTest, FromASessionSwitchedAwayFromItsUsersPasswordBringsItBack) {
    logind->setSessionClass("2", "greeter");
    logind->addSession("3", 65533, "other", xvfb->name());
    logind->setActive("2");
    logind->setState("3", "online");
    client(tree.runner, std::string("unlock ") + kOtherPassword + " sleep 300", 65533, 65533, "3");
    ASSERT_TRUE(waitUntil(
        [&] { return tree.log().find("bring it to the front") != std::string::npos; }, 10000))
        << tree.log();
    const std::string log = tree.log();
    EXPECT_NE(log.find("password check for 'other': accepted"), std::string::npos) << log;
    EXPECT_NE(log.find("asked logind to unlock session 3 and bring it to the front: yes"),
              std::string::npos)
        << log;
    EXPECT_EQ(logind->calls("UnlockSession", "3"), 1);
    EXPECT_EQ(logind->calls("ActivateSession", "3"), 1);
    EXPECT_EQ(logind->calls("UnlockSession", "2"), 0);
    EXPECT_EQ(log.find("typed"), std::string::npos) << log;
}

TEST_F(UnlockTest, AnUnlockedSessionOnlyLogsTheRequest) {
    logind->setLocked("2", false);
    runner(std::string("unlock ") + kPassword + " open 0");
    const std::string log = tree.log();
    EXPECT_NE(log.find("unlock asked: locked 0, input desktop ''"), std::string::npos) << log;
    EXPECT_EQ(log.find("password check"), std::string::npos) << log;
    EXPECT_EQ(logind->calls("UnlockSession", "2"), 0);
}

}  // namespace
