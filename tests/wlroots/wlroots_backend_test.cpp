// The host core on a real wlroots desktop (headless sway as an unprivileged
// user), driven through the library's exports as the application drives
// them, with sway's own IPC (swaymsg) as the outside view of its windows.
#include <gtest/gtest.h>
#include <signal.h>

#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host_core_library.h"
#include "input.h"
#include "output_child.h"
#include "portal/desktop_backend.h"
#include "stream_checks.h"
#include "support/run_command.h"
#include "window_input_checks.h"
#include "wlroots/foreign_toplevels.h"
#include "wlroots/screencopy_capture.h"
#include "wlroots/virtual_keymap.h"
#include "wlroots/wlroots_input.h"

namespace {

using namespace std::chrono_literals;
using qv::test::OutputChild;
using qvtest::Deliveries;
using qvtest::HostCoreLibrary;
using qvtest::lastPicture;

// A headless sway started through the project's script; its socket becomes
// this process's WAYLAND_DISPLAY, so the library (loaded after) takes the
// wlroots backend from the compositor itself.
class SwaySession {
public:
    SwaySession() {
        const std::string command =
            std::string("bash ") + QV_SOURCE_DIR + "/scripts/start-sway-session.sh 1280x720";
        const qv::test::CommandResult r = qv::test::runCommand(command);
        size_t start = 0;
        while (start < r.output.size()) {
            const size_t end = r.output.find('\n', start);
            const std::string line = r.output.substr(start, end - start);
            start = end == std::string::npos ? r.output.size() : end + 1;
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                values_[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        if (r.exitCode != 0 || !values_.count("PGID")) {
            ADD_FAILURE() << "sway did not start (see the script's message)";
            return;
        }
        // The runtime folder stays sway's user's: clients reach the sockets
        // by their full paths.
        for (const char* key :
             {"WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"}) {
            setenv(key, values_[key].c_str(), 1);
        }
        unsetenv("DISPLAY");
        unsetenv("QVHC_BACKEND");
        unsetenv("QVHC_CAPTURE");
    }
    ~SwaySession() {
        if (values_.count("PGID")) {
            kill(-std::stoi(values_["PGID"]), SIGTERM);
            std::this_thread::sleep_for(200ms);
            kill(-std::stoi(values_["PGID"]), SIGKILL);
        }
        if (values_.count("XDG_RUNTIME_DIR") && !std::getenv("QV_KEEP_WAYLAND_LOGS")) {
            std::error_code ignored;
            std::filesystem::remove_all(values_["XDG_RUNTIME_DIR"], ignored);
        }
    }
    bool up() const { return values_.count("PGID") != 0; }

    // sway's window tree, as its IPC tells it.
    static nlohmann::json tree() {
        const auto r = qv::test::runCommand("swaymsg -r -t get_tree");
        return nlohmann::json::parse(r.output, nullptr, false);
    }

private:
    std::map<std::string, std::string> values_;
};

// A full-screen window of one colour, or a titled one that sway tiles.
std::unique_ptr<OutputChild> colourWindow(const char* colour, const char* tiledTitle = nullptr) {
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    std::vector<std::string> argv{QV_WAYLAND_TEST_WINDOW, colour};
    if (tiledTitle) {
        argv.insert(argv.end(), {"windowed", "-qwindowtitle", tiledTitle});
    }
    auto child = std::make_unique<OutputChild>(argv);
    EXPECT_NE(child->waitFor("shown", 15s), "") << "the Wayland test window did not show";
    return child;
}

int videoDelivered() {
    int video = 0;
    for (const auto& d : Deliveries::snapshot()) {
        video += d.kind == QVHC_KIND_VIDEO;
    }
    return video;
}

}  // namespace

TEST(DesktopBackendChoice, ACompositorWithWlrootsProtocolsIsDrivenThroughThem) {
    using qvhc::DesktopBackend;
    struct Case {
        qvhc::BackendEnvironment environment;
        DesktopBackend want;
    } cases[] = {
        {{"", "wayland", "wayland-1", "", false, true}, DesktopBackend::Wlroots},
        {{"", "wayland", "wayland-1", "", false, false}, DesktopBackend::Portal},
        // No session type: a Wayland display whose X server is XWayland.
        {{"", "", "wayland-1", ":0", true, true}, DesktopBackend::Wlroots},
        // An X session keeps X11 even beside a nested sway.
        {{"", "x11", "wayland-1", ":0", false, true}, DesktopBackend::X11},
        {{"", "", "wayland-1", ":0", false, true}, DesktopBackend::X11},
        // The override for tests and for a detection that is wrong.
        {{"portal", "wayland", "wayland-1", "", false, true}, DesktopBackend::Portal},
        {{"x11", "wayland", "wayland-1", "", false, true}, DesktopBackend::X11},
        {{"wlroots", "x11", "", ":0", false, false}, DesktopBackend::Wlroots},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvhc::chooseBackend(c.environment), c.want)
            << "override '" << c.environment.override << "' session '" << c.environment.sessionType
            << "' display '" << c.environment.display << "' wlroots "
            << c.environment.compositorOffersWlroots;
    }
}

TEST(WlrootsCapture, AnOutputStreamsWhatIsOnItAndAStillScreenSendsNothing) {
    SwaySession session;
    ASSERT_TRUE(session.up());
    auto window = colourWindow("#2080e0");
    auto& lib = HostCoreLibrary::get();

    Deliveries::clear();
    const qvtest::Started first = qvtest::startDisplay(640, 360);
    ASSERT_EQ(first.ok, 1);
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 360);
    EXPECT_EQ(first.display, 0);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    qvtest::expectColourAt(lastPicture(), 160, 90, 0x20, 0x80, 0xe0);

    // The display list is the compositor's outputs, in logical pixels.
    std::string displays(4096, '\0');
    displays.resize(std::max(0, lib.displays(displays.data(), int32_t(displays.size()))));
    EXPECT_EQ(displays, R"([{"id":0,"x":0,"y":0,"width":1280,"height":720,"primary":true}])");

    // A still screen sends nothing new (after the idle keyframe).
    std::this_thread::sleep_for(1500ms);
    const int still = videoDelivered();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(videoDelivered(), still) << "an unchanged screen was sent again";

    // A change is sent: a new window of another colour over the first.
    window = colourWindow("#e04020");
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, size_t(still) + 1, 5000));
    std::this_thread::sleep_for(300ms);
    qvtest::expectColourAt(lastPicture(), 160, 90, 0xe0, 0x40, 0x20);
    lib.stop();
}

// The source itself, for what the exports do not show: the picture as the
// compositor copied it, no copy while nothing changes, and a change that
// comes with its rectangle (the cursor, which the compositor draws in).
TEST(WlrootsCapture, AStillScreenIsNotCopiedAndAChangeComesWithItsRectangle) {
    SwaySession session;
    ASSERT_TRUE(session.up());
    auto window = colourWindow("#204060");
    qvhc::ScreencopyCapture capture(0);
    ASSERT_TRUE(capture.open());
    EXPECT_EQ(capture.width(), 1280);
    EXPECT_EQ(capture.height(), 720);
    qvhc::CapturedFrame frame;
    ASSERT_EQ(capture.acquire(3000, &frame), 1);
    EXPECT_LT(frame.changedBottom, 0) << "the first picture is new everywhere";
    EXPECT_EQ(frame.pixels[(360 * 1280 + 640) * 4 + 0], 0x60);
    EXPECT_EQ(frame.pixels[(360 * 1280 + 640) * 4 + 1], 0x40);
    EXPECT_EQ(frame.pixels[(360 * 1280 + 640) * 4 + 2], 0x20);
    // The window may still be settling; then the compositor holds the copy.
    int pictures = 0;
    while (pictures < 10 && capture.acquire(500, &frame) == 1) {
        ++pictures;
    }
    EXPECT_LT(pictures, 10) << "a still screen kept giving pictures";

    // The pointer moves: only the cursor's old and new places are new.
    qvhc::WlrootsInput input;
    input.pointer(100, 100, 0, 1280, 720);
    ASSERT_EQ(capture.acquire(3000, &frame), 1);
    input.pointer(300, 200, 0, 1280, 720);
    ASSERT_EQ(capture.acquire(3000, &frame), 1);
    EXPECT_LE(frame.changedLeft, 100);
    EXPECT_LE(frame.changedTop, 100);
    EXPECT_GT(frame.changedRight, 300);
    EXPECT_GT(frame.changedBottom, 200);
    EXPECT_LT(frame.changedRight - frame.changedLeft, 400) << "more than the cursor was new";
    EXPECT_LT(frame.changedBottom - frame.changedTop, 300) << "more than the cursor was new";
}

// A turned output (a monitor stood on its side) is captured the way it is
// seen: two windows side by side in its portrait layout stay side by side.
// A scaled one is listed in logical pixels and captured in all of its own.
TEST(WlrootsCapture, TurnedAndScaledOutputsAreCapturedAsSeen) {
    SwaySession session;
    ASSERT_TRUE(session.up());
    for (const char* transform : {"90", "270", "180"}) {
        SCOPED_TRACE(transform);
        ASSERT_EQ(qv::test::runCommand(std::string("swaymsg output HEADLESS-1 transform ") +
                                       transform + " >/dev/null")
                      .exitCode,
                  0);
        auto left = colourWindow("#2080e0", "left");
        auto right = colourWindow("#e04020", "right");
        qvhc::ScreencopyCapture capture(0);
        ASSERT_TRUE(capture.open());
        const bool upright = std::string(transform) == "180";
        const int32_t w = upright ? 1280 : 720;
        const int32_t h = upright ? 720 : 1280;
        EXPECT_EQ(capture.width(), w);
        EXPECT_EQ(capture.height(), h);
        qvhc::CapturedFrame frame;
        ASSERT_EQ(capture.acquire(3000, &frame), 1);
        ASSERT_EQ(frame.width, w);
        const auto pixel = [&](int32_t x, int32_t y) {
            const uint8_t* p = frame.pixels + (size_t(y) * size_t(frame.stride) + size_t(x) * 4);
            return std::array<int, 3>{p[2], p[1], p[0]};
        };
        EXPECT_EQ(pixel(w / 4, h / 2), (std::array<int, 3>{0x20, 0x80, 0xe0}));
        EXPECT_EQ(pixel(w * 3 / 4, h / 2), (std::array<int, 3>{0xe0, 0x40, 0x20}));
    }

    // A scaled output: the display list has its logical size, the picture
    // every pixel of the mode.
    ASSERT_EQ(qv::test::runCommand("swaymsg output HEADLESS-1 transform normal scale 2 >/dev/null")
                  .exitCode,
              0);
    const std::vector<qvhc::DisplayInfo> displays = qvhc::ScreencopyCapture::displays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].width, 640);
    EXPECT_EQ(displays[0].height, 360);
    qvhc::ScreencopyCapture capture(0);
    ASSERT_TRUE(capture.open());
    EXPECT_EQ(capture.width(), 1280);
    EXPECT_EQ(capture.height(), 720);
}

TEST(WlrootsInput, AClickAndKeysReachAWaylandWindowAtTheMappedPoint) {
    SwaySession session;
    ASSERT_TRUE(session.up());
    auto window = colourWindow("#40a040");
    auto& lib = HostCoreLibrary::get();
    Deliveries::clear();
    ASSERT_EQ(qvtest::startDisplay(640, 360).ok, 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));

    qvtest::expectClickAtMappedPoint(lib, *window);

    // A key of the layout, one on its Shift level, one the layout lacks, and
    // the first key again after the keymap carried the missing one.
    for (const int32_t keysym : {XK_q, XK_Q, XK_EuroSign, XK_q}) {
        lib.key(keysym, 1);
        lib.key(keysym, 0);
    }
    for (const char* want : {"q", "Q", "\u20ac", "q"}) {
        EXPECT_EQ(qvtest::nextTyped(*window), want);
    }

    qvtest::expectWheelDown(lib, *window);
    qvtest::reportWhatTheWindowSaw(*window);
    lib.stop();
}

// A character without a key goes onto the spare key: the keymap sent for it
// must compile and carry the character there, leaving every other key as it
// was (libxkbcommon reads it back as the compositor does).
TEST(VirtualKeymap, ACharacterWithoutAKeyGoesOnTheSpareKeyAndNothingElseMoves) {
    const auto layout = qvhc::VirtualKeymap::fromDefaults();
    ASSERT_TRUE(layout);
    ASSERT_NE(layout->spareKeycode(), 0u);
    EXPECT_FALSE(layout->find(0x1001f600)) << "the layout has a key for U+1F600";
    const auto q = layout->find(XK_q);
    ASSERT_TRUE(q);
    EXPECT_EQ(layout->find(XK_Q)->level, 1u);

    for (const uint32_t keysym : {uint32_t(XK_EuroSign), uint32_t(0x1001f600)}) {
        const auto spared = qvhc::VirtualKeymap::fromText(layout->withSpare(keysym));
        ASSERT_TRUE(spared) << "the keymap with a spare key does not compile";
        const auto place = spared->find(keysym);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->keycode, layout->spareKeycode());
        EXPECT_EQ(spared->find(XK_q)->keycode, q->keycode);
        EXPECT_EQ(spared->find(XK_Shift_L)->keycode, layout->find(XK_Shift_L)->keycode);
    }
}

namespace {

nlohmann::json windowList() {
    std::string buf(65536, '\0');
    buf.resize(std::max(0, HostCoreLibrary::get().windows(buf.data(), int32_t(buf.size()))));
    return nlohmann::json::parse(buf, nullptr, false);
}

std::vector<std::string> titles(const nlohmann::json& list) {
    std::vector<std::string> out;
    for (const auto& w : list) {
        out.push_back(w.value("title", ""));
    }
    return out;
}

int64_t idOf(const nlohmann::json& list, const std::string& title) {
    for (const auto& w : list) {
        if (w.value("title", "") == title) {
            return w.value("id", int64_t(0));
        }
    }
    return 0;
}

// The title of the window sway has focused, from its own tree.
std::string focusedTitle(const nlohmann::json& node) {
    if (node.value("focused", false) && node.contains("app_id")) {
        return node.value("name", "");
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const auto& child : node.value(children, nlohmann::json::array())) {
            if (std::string t = focusedTitle(child); !t.empty()) {
                return t;
            }
        }
    }
    return "";
}

bool eventDelivered(const std::string& text) {
    for (const auto& d : Deliveries::snapshot()) {
        if (d.kind == QVHC_KIND_EVENT && std::string(d.data.begin(), d.data.end()) == text) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(WlrootsWindows, TheListFollowsTheWindowsAndAWatchedOneIsRaisedAndCaptured) {
    SwaySession session;
    ASSERT_TRUE(session.up());
    auto& lib = HostCoreLibrary::get();
    auto first = colourWindow("#2080e0", "first window");
    auto second = colourWindow("#e04020", "second window");

    // Newest and focused first; the app is the client's app id.
    nlohmann::json list = windowList();
    ASSERT_EQ(titles(list), (std::vector<std::string>{"second window", "first window"}))
        << list.dump();
    EXPECT_EQ(list[0].value("app", ""), "qv_wayland_test_window") << list.dump();
    // sway tells each window's process; the host's own windows are left out.
    EXPECT_EQ(list[0].value("pid", -1), second->pid());
    const std::vector<qvhc::WindowEntry> notSecond =
        qvhc::ForeignToplevels::shared().windows(second->pid());
    ASSERT_EQ(notSecond.size(), 1u);
    EXPECT_EQ(notSecond[0].title, "first window");
    const int64_t firstId = idOf(list, "first window");
    EXPECT_EQ(focusedTitle(SwaySession::tree()), "second window");

    // Watching a window raises it and sends only that window's picture.
    Deliveries::clear();
    int32_t width = 0;
    int32_t height = 0;
    int32_t hevc = 0;
    ASSERT_EQ(lib.startWindow(firstId, 1280, 720, 30, 4'000'000, 0, Deliveries::callback(), &width,
                              &height, &hevc),
              1);
    EXPECT_EQ(focusedTitle(SwaySession::tree()), "first window");
    // sway tiles the two side by side: the window is half the screen.
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 720);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    const qvtest::Picture picture = lastPicture();
    qvtest::expectColourAt(picture, 20, 20, 0x20, 0x80, 0xe0);
    qvtest::expectColourAt(picture, picture.width - 20, picture.height - 20, 0x20, 0x80, 0xe0);

    // A window that closes leaves the list; the watched one's end is told.
    second->end();
    for (int i = 0; i < 50 && windowList().size() != 1; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(titles(windowList()), (std::vector<std::string>{"first window"}));
    first->end();
    for (int i = 0; i < 50 && !eventDelivered("windowClosed"); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(eventDelivered("windowClosed"));
    EXPECT_TRUE(titles(windowList()).empty());
    lib.stop();
}
