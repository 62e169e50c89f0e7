// The host core's display source and injector against the real helper: the
// client's own display (a second Xvfb, red) stands for the user's desktop,
// the session's display (blue) for what the helper sees, so every frame and
// every pointer move shows which side it went through.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "session_fixture.h"

namespace {

using qvtest::shell;

class SwitchingTest : public qvtest::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        desktop = std::make_unique<qvtest::XvfbServer>("800x600");
        ASSERT_TRUE(desktop->ok()) << "could not start Xvfb through scripts/start-xvfb.sh";
        shell("xsetroot -display " + xvfb->name() + " -solid '#0000ff'");
        shell("xsetroot -display " + desktop->name() + " -solid '#ff0000'");
        startHelper();
    }
    void TearDown() override {
        desktop.reset();
        SessionFixture::TearDown();
    }
    // The host core's side, on the desktop display, finding the helper itself.
    std::string host(const std::string& requests) {
        return client(tree.runner, "switching " + requests, kUser, kUser, "2",
                      "QV_TARGET_SESSION= DISPLAY=" + desktop->name());
    }
    std::string pointerOn(const qvtest::XvfbServer& server) {
        return shell("DISPLAY=" + server.name() + " xdotool"
                     " getmouselocation --shell | head -2 | paste -sd, | tr -d '\\n'");
    }
    // Changes the session's lock after `ms`, while a client runs.
    std::thread lockAfter(int ms, bool locked) {
        return std::thread([this, ms, locked] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            logind->setLocked("2", locked);
        });
    }

    std::unique_ptr<qvtest::XvfbServer> desktop;
};

TEST_F(SwitchingTest, TheLockScreenIsCapturedThroughTheHelperAndTheDesktopAgainOnceUnlocked) {
    logind->setLocked("2", true);
    auto unlock = lockAfter(1500, false);
    const std::string out = host("capture 0 3000");
    unlock.join();
    const auto secure = out.find("capture secure=1 size=800x600 area=0,0,800x600 pixel=0000ff");
    const auto back = out.find("capture secure=0 size=800x600 area=0,0,800x600 pixel=ff0000");
    EXPECT_NE(secure, std::string::npos) << out;
    EXPECT_NE(back, std::string::npos) << out;
    EXPECT_LT(secure, back) << out;
}

TEST_F(SwitchingTest, ALockScreenComingUpDuringCaptureMovesTheSourceToTheHelper) {
    logind->setLocked("2", false);
    auto lock = lockAfter(1000, true);
    const std::string out = host("capture 0 3000");
    lock.join();
    const auto desktopFrame = out.find("secure=0 size=800x600 area=0,0,800x600 pixel=ff0000");
    const auto secure = out.find("secure=1 size=800x600 area=0,0,800x600 pixel=0000ff");
    EXPECT_NE(desktopFrame, std::string::npos) << out;
    EXPECT_NE(secure, std::string::npos) << out;
    EXPECT_LT(desktopFrame, secure) << out;
}

TEST_F(SwitchingTest, APressOnTheLockScreenStaysWithTheHelperUntilReleased) {
    logind->setLocked("2", true);
    shell("DISPLAY=" + xvfb->name() + " xdotool mousemove 5 5");
    shell("DISPLAY=" + desktop->name() + " xdotool mousemove 5 5");
    // Pressed while locked; unlocked during the drag; the drag and the
    // release still go to the helper, the next move to the desktop.
    auto unlock = lockAfter(400, false);
    const std::string out = host("inject 100 100 1 800 600 sleep 1000 inject 200 200 1 800 600 inject 300 300 0 800 600 "
                                 "sleep 400 inject 400 400 0 800 600");
    unlock.join();
    EXPECT_EQ(pointerOn(*xvfb), "X=300,Y=300") << out << tree.log();
    EXPECT_EQ(pointerOn(*desktop), "X=400,Y=400") << out;
}

TEST_F(SwitchingTest, WithoutTheServiceTheDesktopKeepsCaptureAndInput) {
    // No "Pipe": nothing to switch to, whatever logind says.
    std::ofstream(tree.settingsFile) << "";
    logind->setLocked("2", true);
    shell("DISPLAY=" + desktop->name() + " xdotool mousemove 5 5");
    const std::string out = host("capture 0 800 inject 250 150 0 800 600");
    EXPECT_NE(out.find("capture secure=0 size=800x600 area=0,0,800x600 pixel=ff0000"), std::string::npos) << out;
    EXPECT_EQ(out.find("secure=1"), std::string::npos) << out;
    EXPECT_EQ(pointerOn(*desktop), "X=250,Y=150");
}

}  // namespace
