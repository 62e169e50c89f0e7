#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "session_fixture.h"
#include "support/test_paths.h"

namespace {

using qvtest::shell;

class HelperChannelTest : public qvtest::SessionFixture {
protected:
    std::string pointerLocation() { return shell("xdotool getmouselocation --shell | head -2 | paste -sd, | tr -d '\\n'"); }
};

TEST_F(HelperChannelTest, TheSocketIsRootsInAFolderOnlyRootWrites) {
    startHelper();
    struct stat info{};
    ASSERT_EQ(lstat(tree.socketPath("2").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    ASSERT_EQ(lstat(tree.runDir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(HelperChannelTest, OnlyTheInstalledRunnerOfTheSessionUserIsServed) {
    startHelper();
    logind->addSession("3", 65533, "other", xvfb->name());
    logind->setActive("2");
    const struct {
        const char* what;
        std::string program;
        uid_t uid;
        std::string session;
        bool served;
    } cases[] = {
        {"the installed runner", tree.runner, kUser, "2", true},
        {"a copy in another folder", tree.impostor, kUser, "2", false},
        {"another user", tree.runner, 65533, "2", false},
        {"another session's runner", tree.runner, 65533, "3", false},
    };
    logind->setLocked("2", true);
    for (const auto& c : cases) {
        const std::string out = client(c.program, "open 0", c.uid, kUser, c.session);
        if (c.served) {
            EXPECT_NE(out.find("open ok=1"), std::string::npos) << c.what << ": " << out;
        } else {
            EXPECT_NE(out.find("open failed"), std::string::npos) << c.what << ": " << out;
            EXPECT_NE(tree.log().find("refused a client: " + c.program + "\r\n"), std::string::npos)
                << c.what << ": " << tree.log();
        }
    }
}

TEST_F(HelperChannelTest, TheRunnerIsServedOnlyAsRootInstalledItWithNoLibraryOfTheUsers) {
    startHelper();
    logind->setLocked("2", true);
    // A copy of a library the client loads, in a folder of the user's.
    const std::string userLibs = tree.root + "/user-libs";
    shell("mkdir -p " + userLibs + " && cp -L /usr/lib/x86_64-linux-gnu/libX11.so.6 " + userLibs +
          " && chown -R 65534:65534 " + userLibs);
    const struct {
        const char* what;
        std::string environment;
        const char* mode;  // of the installed runner
        const char* reason;
    } cases[] = {
        {"a preloaded library", " LD_PRELOAD=libm.so.6", "0755",
         "(started with a preloaded library)"},
        {"the user's copy of a library", " LD_LIBRARY_PATH=" + userLibs, "0755",
         "(runs code from a file root does not own alone)"},
        {"a runner anybody may change", "", "0757", "(a file root does not own alone)"},
    };
    for (const auto& c : cases) {
        shell(std::string("chmod ") + c.mode + " " + tree.runner);
        const std::string out = client(tree.runner, "open 0", kUser, kUser, "2", c.environment);
        EXPECT_NE(out.find("open failed"), std::string::npos) << c.what << ": " << out;
        EXPECT_NE(tree.log().find("refused a client: " + tree.runner + " " + c.reason),
                  std::string::npos)
            << c.what << ": " << tree.log();
    }
    shell("chmod 0755 " + tree.runner);
    EXPECT_NE(runner("open 0").find("open ok=1"), std::string::npos);
}

TEST_F(HelperChannelTest, AGreeterServesTheRunnerOfASessionSwitchedAwayFrom) {
    // Session 2 is now the seat's greeter; session 3 is a signed-in user's,
    // in the background after a switch to the greeter.
    startHelper();
    logind->setSessionClass("2", "greeter");
    logind->addSession("3", 65533, "other", xvfb->name());
    logind->setActive("2");
    logind->setState("3", "online");
    EXPECT_NE(client(tree.runner, "open 0", 65533, 65533, "3").find("open ok=1"), std::string::npos) << tree.log();
    // The same user's session in front is not the greeter's to serve.
    logind->setState("3", "active");
    EXPECT_NE(client(tree.runner, "open 0", 65533, 65533, "3").find("open failed"), std::string::npos);
}

TEST_F(HelperChannelTest, TheLockedSessionsDisplayIsStreamed) {
    startHelper();
    shell("xsetroot -solid '#3366cc'");
    logind->setLocked("2", true);
    const std::string out = runner("open 0 fetch 1000");
    EXPECT_NE(out.find("open ok=1 size=800x600 area=0,0,0,800,600"), std::string::npos) << out;
    EXPECT_NE(out.find("fetch status=1 size=800x600 pixel=3366cc"), std::string::npos) << out;
}

// The unlocked desktop is the client's own to capture; a lock hint that
// cannot be read says nothing about the screen. Neither gets frames or
// input, whatever administrator control says.
TEST_F(HelperChannelTest, NeitherAnUnlockedSessionNorOneWhoseLockCannotBeReadGetsFramesOrInput) {
    startHelper();
    std::ofstream(tree.settingsFile) << "Pipe=" << kSuffix << "\nAdminControl=1\n";
    for (const char* hint : {"<false>", "<'yes'>"}) {
        shell(std::string(
                  "gdbus call --system --dest org.freedesktop.login1 --object-path "
                  "/org/freedesktop/login1/session/2 --method org.freedesktop.DBus.Properties.Set "
                  "org.freedesktop.login1.Session LockedHint \"") +
              hint + "\"");
        shell("xdotool mousemove 10 10");
        const std::string before = pointerLocation();
        const std::string out = runner("open 0 fetch 0 pointer 400 300 0 800 600 open 0");
        EXPECT_NE(out.find("open ok=0 size=0x0"), std::string::npos) << hint << ": " << out;
        EXPECT_NE(out.find("fetch status=-1 cursor=0"), std::string::npos) << hint << ": " << out;
        EXPECT_EQ(pointerLocation(), before) << hint;
    }
}

TEST_F(HelperChannelTest, InputReachesTheLockScreenAndShortRequestsFollowTheirRules) {
    startHelper();
    logind->setLocked("2", true);
    shell("xdotool mousemove 10 10");
    // A pointer request one byte short is ignored; opening and fetching
    // without payload read the missing fields as 0; the full pointer moves.
    const std::string out = runner("raw 3 19 rawreply 1 0 rawreply 2 0 pointer 400 300 0 800 600 open 0");
    EXPECT_NE(out.find("reply 29 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("open ok=1"), std::string::npos) << out;
    EXPECT_EQ(pointerLocation(), "X=400,Y=300");
}

TEST_F(HelperChannelTest, OnTheUnlockedDesktopOnlyARootProgramInFrontTakesInputWithAdminControlOn) {
    startHelper();
    logind->setLocked("2", false);
    int code = -1;
    const std::string openbox =
        shell(qv::test::sourcePath("scripts/start-openbox.sh ") + xvfb->name(), &code);
    ASSERT_EQ(code, 0) << "could not start openbox through scripts/start-openbox.sh";
    const struct {
        const char* owner;  // who runs the program in front
        const char* options;
        const char* adminControl;
        bool reaches;
    } cases[] = {{"root", "", "0", false},
                 {"root", "", "1", true},
                 {"nobody", "", "1", false},
                 // A window names its own pid: claiming init's proves nothing.
                 {"nobody", " --claim-pid 1", "1", false}};
    for (const auto& c : cases) {
        const std::string as = std::string(c.owner) == "root" ? "" : "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        qvtest::Child window({"/bin/sh", "-c",
                              as + qv::test::binPath("qv_test_window") +
                                  " --title front --size 700x500 --at 20,20" + c.options},
                             {});
        ASSERT_TRUE(qvtest::waitUntil([&] { return shell("xdotool getactivewindow getwindowname") == "front\n"; }, 5000));
        std::ofstream(tree.settingsFile) << "Pipe=" << kSuffix << "\nAdminControl=" << c.adminControl << "\n";
        shell("xdotool mousemove 10 10");
        const std::string before = pointerLocation();
        runner("pointer 400 300 0 800 600 sleep 200");
        EXPECT_EQ(pointerLocation() != before, c.reaches)
            << c.owner << c.options << ", admin control " << c.adminControl;
        shell("pkill -P " + std::to_string(window.pid()));
    }
    shell("kill " + openbox);
}

// Clients that hold their connections open take a few threads and no bus
// connections of root's; the rest are refused before any thread starts.
TEST_F(HelperChannelTest, HeldConnectionsTakeAFewThreadsAndOneBusConnection) {
    startHelper();
    logind->setLocked("2", true);
    auto threads = [&] {
        return std::stoi(
            shell("grep Threads: /proc/" + std::to_string(helper->pid()) + "/status | cut -f2"));
    };
    const int before = threads();
    shell("for i in $(seq 24); do " + runnerCommand("open 0 sleep 3000") +
          " >/dev/null 2>&1 & done");
    ASSERT_TRUE(qvtest::waitUntil(
        [&] {
            return tree.log().find("refused a client: too many connections") != std::string::npos;
        },
        10000))
        << tree.log();
    EXPECT_LE(threads(), before + 4);
    const std::string busNames = shell(
        "for n in $(gdbus call --system --dest org.freedesktop.DBus --object-path "
        "/org/freedesktop/DBus --method "
        "org.freedesktop.DBus.ListNames | grep -o \"':1[.][0-9]*'\" | tr -d \"'\"); do gdbus call "
        "--system --dest "
        "org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
        "org.freedesktop.DBus.GetConnectionUnixProcessID $n; done");
    const std::string mine = "(uint32 " + std::to_string(helper->pid()) + ",)";
    int connections = 0;
    for (auto at = busNames.find(mine); at != std::string::npos; at = busNames.find(mine, at + 1)) {
        ++connections;
    }
    EXPECT_EQ(connections, 1) << busNames;
}

TEST_F(HelperChannelTest, ARequestAboveTheLimitEndsTheConnection) {
    startHelper();
    logind->setLocked("2", true);
    // Exactly the limit is still a request (of a type nobody answers).
    EXPECT_NE(runner("raw 99 65536 open 0").find("open ok=1"), std::string::npos);
    const std::string out = runner("raw 99 70000 open 0");
    EXPECT_NE(out.find("open failed"), std::string::npos) << out;
    EXPECT_TRUE(helper->running());
}

TEST_F(HelperChannelTest, AClientThatStopsBeingTrustedIsClosed) {
    startHelper();
    logind->setLocked("2", true);
    // The session's user changes between two requests: the second finds the
    // connection closed.
    const std::string out = shell("(sleep 0.5; gdbus call --system --dest org.freedesktop.login1 --object-path "
                                  "/org/freedesktop/login1/session/2 --method org.freedesktop.DBus.Properties.Set "
                                  "org.freedesktop.login1.Session User \"<(uint32 65533, objectpath "
                                  "'/org/freedesktop/login1/user/65533')>\" >/dev/null) & " +
                                  std::string("env XDG_SESSION_ID=2 ") + tree.environmentText() +
                                  "setpriv --reuid=65534 --regid=65534 --clear-groups " + tree.runner +
                                  " open 0 sleep 1500 fetch 0; wait");
    EXPECT_NE(out.find("open ok=1"), std::string::npos) << out;
    EXPECT_NE(out.find("fetch failed"), std::string::npos) << out;
    EXPECT_NE(tree.log().find("client no longer trusted: closing"), std::string::npos) << tree.log();
}

TEST_F(HelperChannelTest, TheHelperRunsOnlyAsRoot) {
    int code = -1;
    shell("env XDG_SESSION_ID=2 " + tree.environmentText() + "setpriv --reuid=65534 --regid=65534 --clear-groups " +
              tree.installedService() + " --helper " + kSuffix,
          &code);
    EXPECT_EQ(code, 1);
    struct stat info{};
    EXPECT_NE(lstat(tree.runDir.c_str(), &info), 0);
}

}  // namespace
