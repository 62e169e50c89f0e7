#include <gtest/gtest.h>

#include <fstream>

#include "session_fixture.h"

namespace {

using qvtest::shell;
using qvtest::waitUntil;

constexpr char kPassword[] = "s3cret-Pw";
constexpr char kWrong[] = "wrong-Pw9";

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
        std::ofstream(tree.root + "/passdb") << "nobody:" << kPassword << ":quorlaven-host-unlock\n";
        startHelper({"LD_PRELOAD=libpam_wrapper.so", "PAM_WRAPPER=1",
                     "PAM_WRAPPER_SERVICE_DIR=" + tree.root + "/pam.d"});
    }
    void lockScreen() {
        logind->setLocked("2", true);
        const std::string ready = tree.root + "/locker.out";
        locker = std::make_unique<qvtest::Child>(
            std::vector<std::string>{"/bin/sh", "-c", std::string(QV_LOCK_WINDOW) + " " + kPassword + " > " + ready},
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

TEST_F(UnlockTest, AnUnlockedSessionOnlyLogsTheRequest) {
    logind->setLocked("2", false);
    runner(std::string("unlock ") + kPassword + " open 0");
    const std::string log = tree.log();
    EXPECT_NE(log.find("unlock asked: locked 0, input desktop ''"), std::string::npos) << log;
    EXPECT_EQ(log.find("password check"), std::string::npos) << log;
    EXPECT_EQ(logind->calls("UnlockSession", "2"), 0);
}

}  // namespace
