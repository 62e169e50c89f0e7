// The host core on a real GNOME Wayland session (headless mutter, PipeWire,
// the desktop portal and its GNOME backend), driven through the library's
// exports as the application drives them. The sharing dialog is answered by
// a helper that clicks it, as a person would.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host_core_library.h"
#include "input.h"
#include "output_child.h"
#include "portal/desktop_backend.h"
#include "stream_checks.h"
#include "support/test_paths.h"
#include "test_decoder.h"
#include "window_input_checks.h"

namespace {

using namespace std::chrono_literals;
using qvtest::Deliveries;
using qvtest::HostCoreLibrary;

using Child = qv::test::OutputChild;

// A headless GNOME Wayland session started through the project's script;
// its environment becomes this process's, so the library (loaded after)
// takes the portal backend from the session itself.
class WaylandSession {
public:
    WaylandSession() {
        const std::string command =
            std::string("bash ") +
            qv::test::sourcePath("scripts/start-wayland-session.sh 1280x720");
        FILE* p = popen(command.c_str(), "r");
        char line[1024];
        while (p && std::fgets(line, sizeof(line), p)) {
            std::string text(line);
            text.erase(text.find_last_not_of('\n') + 1);
            const auto eq = text.find('=');
            if (eq != std::string::npos) {
                values_[text.substr(0, eq)] = text.substr(eq + 1);
            }
        }
        const int status = p ? pclose(p) : -1;
        if (status != 0 || !values_.count("PGID")) {
            ADD_FAILURE() << "the Wayland session did not start (see the script's message)";
            return;
        }
        for (const auto& [key, value] : values_) {
            if (key != "PGID") {
                setenv(key.c_str(), value.c_str(), 1);
            }
        }
        unsetenv("DISPLAY");
        unsetenv("QVHC_BACKEND");
        unsetenv("QVHC_CAPTURE");
    }
    ~WaylandSession() {
        if (values_.count("PGID")) {
            kill(-std::stoi(values_["PGID"]), SIGTERM);
            std::this_thread::sleep_for(300ms);
            kill(-std::stoi(values_["PGID"]), SIGKILL);
        }
        if (values_.count("XDG_RUNTIME_DIR")) {
            std::error_code ignored;
            // QV_KEEP_WAYLAND_LOGS=1 keeps the session's logs for a look after a
            // failure.
            if (!std::getenv("QV_KEEP_WAYLAND_LOGS")) {
                std::filesystem::remove_all(values_["XDG_RUNTIME_DIR"], ignored);
            }
        }
    }
    bool up() const { return values_.count("PGID") != 0; }

private:
    std::map<std::string, std::string> values_;
};

std::unique_ptr<Child> answerer(const char* answer) {
    auto child = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/python3", qv::test::sourcePath("tests/portal/answer_sharing_dialog.py"), answer});
    EXPECT_NE(child->waitFor("watching", 10s), "") << "the dialog answerer did not start";
    return child;
}

std::unique_ptr<Child> colourWindow(const char* colour) {
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    auto child = std::make_unique<Child>(
        std::vector<std::string>{qv::test::binPath("qv_wayland_test_window"), colour});
    EXPECT_NE(child->waitFor("shown", 15s), "") << "the Wayland test window did not show";
    return child;
}

constexpr auto start = qvtest::startDisplay;
using qvtest::lastPicture;
using qvtest::Started;

void expectColourAtCentre(const qvtest::Picture& p, uint8_t r, uint8_t g, uint8_t b) {
    qvtest::expectColourAt(p, p.width / 2, p.height / 2, r, g, b);
}

// Our PipeWire stream, as the sound server lists it (an external view of
// whether anything is still being captured).
bool captureNodeExists() {
    FILE* p = popen("pw-dump 2>/dev/null", "r");
    std::string all;
    char line[512];
    while (p && std::fgets(line, sizeof(line), p)) {
        all += line;
    }
    if (p) {
        pclose(p);
    }
    return all.find("Quorlaven Host capture") != std::string::npos;
}

}  // namespace

TEST(DesktopBackendChoice, TheSessionPicksItAndTheOverrideWins) {
    using qvhc::DesktopBackend;
    struct Case {
        qvhc::BackendEnvironment environment;
        DesktopBackend want;
    } cases[] = {
        {{"", "wayland", "wayland-0", ":0", false}, DesktopBackend::Portal},
        {{"", "x11", "", ":0", false}, DesktopBackend::X11},
        {{"", "", "", ":0", false}, DesktopBackend::X11},
        // No session type (a terminal, a service): the displays decide.
        {{"", "", "wayland-0", ":0", true}, DesktopBackend::Portal},
        {{"", "", "wayland-0", ":0", false}, DesktopBackend::X11},
        {{"", "", "wayland-0", "", false}, DesktopBackend::Portal},
        // The override for tests and for a detection that is wrong.
        {{"x11", "wayland", "wayland-0", ":0", true}, DesktopBackend::X11},
        {{"portal", "x11", "", ":0", false}, DesktopBackend::Portal},
        {{"vnc", "x11", "", ":0", false}, DesktopBackend::X11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvhc::chooseBackend(c.environment), c.want)
            << "override '" << c.environment.override << "' session '" << c.environment.sessionType
            << "' wayland '" << c.environment.waylandDisplay << "' display '"
            << c.environment.display << "'";
    }
}

TEST(PortalCapture, AGrantedScreenStreamsWhatIsOnItAndOnlyWhileSomeoneWatches) {
    WaylandSession session;
    ASSERT_TRUE(session.up());
    auto dialog = answerer("allow");
    auto window = colourWindow("#2080e0");
    auto& lib = HostCoreLibrary::get();

    // The first viewer makes the desktop ask; the start waits for the answer.
    Deliveries::clear();
    const Started first = start(640, 360);
    ASSERT_EQ(first.ok, 1);
    EXPECT_EQ(first.width, 640);
    EXPECT_EQ(first.height, 360);
    EXPECT_EQ(first.display, 0);
    EXPECT_NE(dialog->waitFor("answered", 1s), "");
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    expectColourAtCentre(lastPicture(), 0x20, 0x80, 0xe0);

    // The display list is the screens the desktop granted.
    std::string displays(4096, '\0');
    displays.resize(std::max(0, lib.displays(displays.data(), int32_t(displays.size()))));
    EXPECT_EQ(displays, R"([{"id":0,"x":0,"y":0,"width":1280,"height":720,"primary":true}])");

    // A still screen sends nothing new (after the idle keyframe).
    std::this_thread::sleep_for(1500ms);
    Deliveries::clear();
    std::this_thread::sleep_for(1500ms);
    int video = 0;
    for (const auto& d : Deliveries::snapshot()) {
        video += d.kind == QVHC_KIND_VIDEO;
    }
    EXPECT_EQ(video, 0) << "an unchanged screen was sent again";

    // Nothing is captured once the viewer left; the next one is not asked.
    EXPECT_TRUE(captureNodeExists());
    lib.stop();
    EXPECT_FALSE(captureNodeExists()) << "the screen is still being captured";
    window = colourWindow("#e04020");
    Deliveries::clear();
    ASSERT_EQ(start(640, 360).ok, 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));
    expectColourAtCentre(lastPicture(), 0xe0, 0x40, 0x20);
    EXPECT_EQ(dialog->waitFor("answered", 3s), "") << "the second viewer was asked again";
    lib.stop();
}

TEST(PortalInput, AClickAndKeysReachAWaylandWindowAtTheMappedPoint) {
    WaylandSession session;
    ASSERT_TRUE(session.up());
    auto dialog = answerer("allow");
    auto window = colourWindow("#40a040");
    auto& lib = HostCoreLibrary::get();
    Deliveries::clear();
    ASSERT_EQ(start(640, 360).ok, 1);
    ASSERT_TRUE(Deliveries::waitFor(QVHC_KIND_VIDEO, 1, 5000));

    qvtest::expectClickAtMappedPoint(lib, *window);

    lib.key(XK_q, 1);
    lib.key(XK_q, 0);
    // A character this keyboard has no key for.
    lib.key(XK_EuroSign, 1);
    lib.key(XK_EuroSign, 0);
    EXPECT_EQ(qvtest::nextTyped(*window), "q");
    EXPECT_EQ(qvtest::nextTyped(*window), "\u20ac");

    qvtest::expectWheelDown(lib, *window);
    qvtest::reportWhatTheWindowSaw(*window);
    lib.stop();
}

TEST(PortalSession, ARefusedDialogFailsTheStartAndTheNextViewerIsAskedAgain) {
    WaylandSession session;
    ASSERT_TRUE(session.up());
    auto window = colourWindow("#808080");
    auto& lib = HostCoreLibrary::get();
    EXPECT_EQ(lib.sharingState(), QVHC_SHARING_FREE);
    {
        auto dialog = answerer("refuse");
        // The start waits on its own thread; meanwhile the PC says it asks.
        std::thread viewer([] { EXPECT_EQ(start(640, 360).ok, 0); });
        bool askingSeen = false;
        for (int i = 0; i < 100 && !askingSeen; ++i) {
            askingSeen = lib.sharingState() == QVHC_SHARING_ASKING;
            std::this_thread::sleep_for(50ms);
        }
        viewer.join();
        EXPECT_TRUE(askingSeen) << "the open dialog was never told";
        EXPECT_NE(dialog->waitFor("answered", 1s), "");
        EXPECT_EQ(lib.sharingState(), QVHC_SHARING_REFUSED);
    }
    auto dialog = answerer("allow");
    Deliveries::clear();
    EXPECT_EQ(start(640, 360).ok, 1);
    EXPECT_NE(dialog->waitFor("answered", 1s), "") << "the next viewer was not asked";
    EXPECT_EQ(lib.sharingState(), QVHC_SHARING_FREE);
    lib.stop();
}
