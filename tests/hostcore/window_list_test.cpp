// The window list, fitting and putting back, through the built library, on
// a 1920x1080 Xvfb managed by openbox with a 40-pixel dock at the bottom.
// The windows are qv_test_window processes; where they are is read with
// xwininfo and xprop, what is active with xdotool.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_core_library.h"
#include "support/test_paths.h"
#include "window_desktop.h"

// Xlib's macros (None, Bool, Status ...) must come after the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace qvtest;

namespace {

class WindowListTest : public WindowDesktopSuite {
protected:
    std::string windows() {
        const int32_t needed = lib.windows(nullptr, 0);
        if (needed <= 0) {
            return {};
        }
        std::vector<char> buf(size_t(needed) + 64);
        const int32_t length = lib.windows(buf.data(), int32_t(buf.size()));
        return length > 0 ? std::string(buf.data(), size_t(length)) : std::string();
    }

    static std::string entry(const TestWindow& w, const std::string& jsonTitle,
                             bool minimized = false) {
        return "{\"id\":" + std::to_string(w.id()) + ",\"pid\":" + std::to_string(w.pid()) +
               ",\"app\":\"QvTestWindow\",\"bundle\":\"" + bundle() + "\",\"title\":\"" +
               jsonTitle + "\"" + (minimized ? ",\"minimized\":true" : "") + "}";
    }

    // What /proc names the helper's program, lower-cased.
    static std::string bundle() {
        char path[PATH_MAX] = {};
        if (!realpath(qv::test::binPath("qv_test_window").c_str(), path)) {
            return {};
        }
        std::string s = path;
        for (char& c : s) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    }

    static bool placed(const TestWindow& w, const WindowPlace& want) {
        return windowPlace(w.id()) == want;
    }

    static bool frameIs(const TestWindow& w, int x, int y, int width, int height) {
        const WindowPlace p = windowPlace(w.id());
        return p.x == x && p.y == y && p.width == width && p.height == height;
    }

    static std::string property(const TestWindow& w, const std::string& name) {
        return commandOutput("xprop -id " + std::to_string(w.id()) + " " + name);
    }

    HostCoreLibrary& lib = HostCoreLibrary::get();
};

// A window of the test process itself, named with its own pid.
class OwnWindow {
public:
    OwnWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_) {
            return;
        }
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 200, 0, 0, 0);
        XStoreName(display_, window_, "Own window");
        const long pid = getpid();
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~OwnWindow() {
        if (display_) {
            XCloseDisplay(display_);
        }
    }
    Window id() const { return window_; }

private:
    Display* display_;
    Window window_ = 0;
};

}  // namespace

TEST_F(WindowListTest, ListsTaskbarWindowsFrontToBackWithTheirProgram) {
    const std::string longTail(600, 'e');
    TestWindow alpha({"--title", "Alpha", "--size", "400x300"});
    TestWindow beta(
        {"--title", "Beta \"quoted\" \\ tab\there \x01 \xc3\xbcn\xc3\xaf", "--size", "400x300"});
    // Not UTF-8 in _NET_WM_NAME, and longer than a title may be.
    TestWindow gamma({"--title", "Gamma \xff" + longTail, "--size", "400x300"});
    // Only WM_NAME, in Latin-1.
    TestWindow delta({"--title", "Caf\xe9", "--wm-name-only", "--size", "400x300"});
    // Never listed.
    TestWindow utility({"--title", "Tool palette", "--type", "utility", "--size", "300x300"});
    TestWindow skipped({"--title", "Skipped", "--skip-taskbar", "--size", "300x300"});
    TestWindow tiny({"--title", "Tiny", "--size", "100x60"});
    TestWindow untitled({"--title", "", "--size", "300x300"});
    OwnWindow own;
    for (const TestWindow* w :
         {&alpha, &beta, &gamma, &delta, &utility, &skipped, &tiny, &untitled}) {
        ASSERT_TRUE(w->ok());
    }
    char ownHex[32];
    std::snprintf(ownHex, sizeof ownHex, "0x%lx", own.id());
    ASSERT_TRUE(eventually([&] {
        return commandOutput("xprop -root _NET_CLIENT_LIST").find(ownHex) != std::string::npos;
    }));

    // Newest in front; titles cut to 511 characters, bad bytes replaced.
    const std::string gammaTitle = "Gamma \xef\xbf\xbd" + longTail.substr(0, 511 - 7);
    const std::string betaTitle =
        "Beta \\\"quoted\\\" \\\\ tab\\u0009here \\u0001 \xc3\xbcn\xc3\xaf";
    std::string want = "[" + entry(delta, "Caf\xc3\xa9") + "," + entry(gamma, gammaTitle) + "," +
                       entry(beta, betaTitle) + "," + entry(alpha, "Alpha") + "]";
    EXPECT_TRUE(eventually([&] { return windows() == want; })) << windows() << "\n" << want;

    // The JSON buffer rule: one byte short of room for the zero writes nothing.
    const int32_t length = int32_t(want.size());
    std::vector<char> buf(want.size() + 1, 'Z');
    EXPECT_EQ(lib.windows(buf.data(), length), length + 1);
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_EQ(lib.windows(buf.data(), length + 1), length);
    EXPECT_EQ(std::string(buf.data()), want);

    // Activating a window brings it to the front; a minimised one stays in
    // the list and says so.
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(alpha.id())).c_str()),
              0);
    ASSERT_EQ(std::system(("xdotool windowminimize --sync " + std::to_string(beta.id())).c_str()),
              0);
    EXPECT_TRUE(eventually([&] {
        const std::string list = windows();
        return list.rfind("[" + entry(alpha, "Alpha") + ",", 0) == 0 &&
               list.find(entry(beta, betaTitle, true)) != std::string::npos;
    })) << windows();
}

TEST_F(WindowListTest, FitCentresThePicturesAspectAndRestorePutsWindowsBack) {
    TestWindow a({"--title", "Fit A", "--at", "100,100", "--size", "800x600"});
    TestWindow b({"--title", "Fit B", "--at", "1200,500", "--size", "400x300", "--seed", "2"});
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_TRUE(eventually([&] { return windowPlace(a.id()).x == 100; }));
    const WindowPlace aBefore = windowPlace(a.id());
    const WindowPlace bBefore = windowPlace(b.id());
    ASSERT_EQ(aBefore.clientWidth, 800);

    // 1000x2000 on a 1920x1040 work area: 0.52 of it, 520x1040, centred.
    lib.windowFit(int64_t(a.id()), 1000, 2000);
    EXPECT_TRUE(frameIs(a, 700, 0, 520, 1040)) << windowPlace(a.id()).x;
    // A second fit changes the size but not what restoring goes back to.
    lib.windowFit(int64_t(a.id()), 2000, 1000);
    EXPECT_TRUE(frameIs(a, 0, 40, 1920, 960));
    // A picture that fits whole is never enlarged beyond its own size.
    lib.windowFit(int64_t(b.id()), 600, 400);
    EXPECT_TRUE(frameIs(b, 660, 320, 600, 400));

    // Everything but the kept window goes back; then that one too.
    lib.windowsRestore(int64_t(a.id()));
    EXPECT_TRUE(eventually([&] { return placed(b, bBefore); }));
    EXPECT_TRUE(frameIs(a, 0, 40, 1920, 960));
    lib.windowsRestore(0);
    EXPECT_TRUE(eventually([&] { return placed(a, aBefore); }));
}

TEST_F(WindowListTest, FitLeavesMaximisedAndMinimisedStatesAndRestoreReturnsToThem) {
    TestWindow maximized({"--title", "Maximised", "--maximized", "--size", "700x500"});
    TestWindow minimized({"--title", "Minimised", "--at", "300,200", "--size", "500x400"});
    TestWindow active({"--title", "Active", "--size", "300x200"});
    ASSERT_TRUE(maximized.ok() && minimized.ok() && active.ok());
    ASSERT_TRUE(eventually([&] {
        return property(maximized, "_NET_WM_STATE").find("MAXIMIZED_VERT") != std::string::npos;
    }));
    ASSERT_EQ(
        std::system(("xdotool windowminimize --sync " + std::to_string(minimized.id())).c_str()),
        0);
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(active.id())).c_str()),
              0);
    const std::string activeBefore = commandOutput("xdotool getactivewindow");
    ASSERT_EQ(activeBefore, std::to_string(active.id()) + "\n");

    lib.windowFit(int64_t(maximized.id()), 1000, 2000);
    EXPECT_TRUE(frameIs(maximized, 700, 0, 520, 1040));
    EXPECT_EQ(property(maximized, "_NET_WM_STATE").find("MAXIMIZED"), std::string::npos);
    lib.windowFit(int64_t(minimized.id()), 1000, 2000);
    EXPECT_TRUE(frameIs(minimized, 700, 0, 520, 1040));
    EXPECT_NE(property(minimized, "WM_STATE").find("Normal"), std::string::npos);
    // Neither was given the focus.
    EXPECT_EQ(commandOutput("xdotool getactivewindow"), activeBefore);

    lib.windowsRestore(0);
    EXPECT_TRUE(eventually([&] {
        const std::string state = property(maximized, "_NET_WM_STATE");
        return state.find("MAXIMIZED_VERT") != std::string::npos &&
               state.find("MAXIMIZED_HORZ") != std::string::npos &&
               frameIs(maximized, 0, 0, 1920, 1040);
    })) << property(maximized, "_NET_WM_STATE");
    EXPECT_TRUE(eventually(
        [&] { return property(minimized, "WM_STATE").find("Iconic") != std::string::npos; }));
}

TEST_F(WindowListTest, FitIgnoresWhatIsNoWindowOrNoSize) {
    TestWindow w({"--title", "Untouched", "--at", "150,150", "--size", "500x400"});
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(eventually([&] { return windowPlace(w.id()).x == 150; }));
    const WindowPlace before = windowPlace(w.id());
    const int64_t id = int64_t(w.id());
    const struct {
        int64_t window;
        int32_t width;
        int32_t height;
    } cases[] = {{id, 0, 100},   {id, 100, 0},          {id, -5, 100},         {0, 100, 100},
                 {-1, 100, 100}, {1LL << 40, 100, 100}, {0x1FFFFF00, 100, 100}};
    for (const auto& c : cases) {
        lib.windowFit(c.window, c.width, c.height);
    }
    // Nothing was fitted, so there is nothing to put back either.
    lib.windowsRestore(0);
    EXPECT_EQ(windowPlace(w.id()), before);
}
