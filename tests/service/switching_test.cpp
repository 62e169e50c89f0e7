// The host core's display source and injector against the real helper: the
// client's own display (a second Xvfb, red) stands for the user's desktop,
// the session's display (blue) for what the helper sees, so every frame and
// every pointer move shows which side it went through.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "service_fixture.h"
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
        if (running.joinable()) {
            stopHost();
        }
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
    // Runs the host side in the background while the test changes the
    // session; the output goes to a file the test watches.
    void startHost(const std::string& requests) {
        out = tree.root + "/host.out";
        stop = tree.root + "/host.stop";
        running = std::thread([this, requests] {
            client(tree.runner, "switching " + requests + " >" + out, kUser, kUser, "2",
                   "QV_TARGET_SESSION= QV_STOP_FILE=" + stop + " DISPLAY=" + desktop->name());
        });
    }
    bool hostPrinted(const std::string& text) {
        return qvtest::waitUntil([&] { return qvtest::readFile(out).find(text) != std::string::npos; }, 15000);
    }
    std::string stopHost() {
        std::ofstream{stop};
        running.join();
        return qvtest::readFile(out);
    }

    std::unique_ptr<qvtest::XvfbServer> desktop;
    std::thread running;
    std::string out;
    std::string stop;
};

constexpr char kSecureFrame[] = "capture secure=1 size=800x600 area=0,0,800x600 pixel=0000ff";
constexpr char kDesktopFrame[] = "capture secure=0 size=800x600 area=0,0,800x600 pixel=ff0000";

TEST_F(SwitchingTest, TheLockScreenIsCapturedThroughTheHelperAndTheDesktopAgainOnceUnlocked) {
    logind->setLocked("2", true);
    startHost("capture 0 30000");
    EXPECT_TRUE(hostPrinted(kSecureFrame)) << tree.log();
    logind->setLocked("2", false);
    EXPECT_TRUE(hostPrinted(kDesktopFrame));
    const std::string output = stopHost();
    EXPECT_LT(output.find(kSecureFrame), output.find(kDesktopFrame)) << output;
}

TEST_F(SwitchingTest, ALockScreenComingUpDuringCaptureMovesTheSourceToTheHelper) {
    logind->setLocked("2", false);
    startHost("capture 0 30000");
    EXPECT_TRUE(hostPrinted(kDesktopFrame));
    logind->setLocked("2", true);
    EXPECT_TRUE(hostPrinted(kSecureFrame)) << tree.log();
    const std::string output = stopHost();
    EXPECT_LT(output.find(kDesktopFrame), output.find(kSecureFrame)) << output;
}

TEST_F(SwitchingTest, APressOnTheLockScreenStaysWithTheHelperUntilReleased) {
    logind->setLocked("2", true);
    shell("DISPLAY=" + xvfb->name() + " xdotool mousemove 5 5");
    shell("DISPLAY=" + desktop->name() + " xdotool mousemove 5 5");
    // Pressed while locked; unlocked during the drag; the drag and the
    // release still go to the helper, the next move to the desktop.
    const std::string unlocked = tree.root + "/unlocked";
    startHost("inject 100 100 1 800 600 await " + unlocked +
              " inject 200 200 1 800 600 inject 300 300 0 800 600 sleep 400 inject 400 400 0 800 600");
    EXPECT_TRUE(qvtest::waitUntil([&] { return pointerOn(*xvfb) == "X=100,Y=100"; }, 15000)) << tree.log();
    logind->setLocked("2", false);
    std::ofstream{unlocked};
    const std::string output = stopHost();
    EXPECT_EQ(pointerOn(*xvfb), "X=300,Y=300") << output << tree.log();
    EXPECT_EQ(pointerOn(*desktop), "X=400,Y=400") << output;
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
