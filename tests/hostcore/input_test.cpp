// Input injection through the built library on a private Xvfb with the
// monitors "left" (640x480 at root 0,0) and the primary "main" (960x600 at
// root 640,0). A window of the test's own covers the screen and records what
// arrives; XQueryPointer tells where the pointer went.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <cstdio>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host_core_library.h"
#include "input.h"
#include "xvfb_server.h"

// Xlib's macros (None, Bool, Status ...) must come after the test framework.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace qvtest;

namespace {

// Xlib's name of a keysym. Xlib allocates the names of Unicode keysyms and
// never frees them, so those are written here the way Xlib writes them.
std::string keysymName(KeySym keysym) {
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) {
        const unsigned long code = keysym - 0x01000000;
        char text[16];
        std::snprintf(text, sizeof text, code <= 0xFFFF ? "U%04lX" : "U%08lX", code);
        return text;
    }
    const char* name = XKeysymToString(keysym);
    return name ? name : "NoSymbol";
}

using Strings = std::vector<std::string>;

// Records what reaches it: "+1@645,5" / "-1@645,5" for a button pressed or
// released at root coordinates, "+A" / "-c/C" for a key pressed or released
// by the keysym it means ("/C" while Control is held).
class EventWindow {
public:
    EventWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_) {
            return;
        }
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
        const Window window = XCreateWindow(
            display_, RootWindow(display_, screen), 0, 0, unsigned(DisplayWidth(display_, screen)),
            unsigned(DisplayHeight(display_, screen)), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window);
        XSync(display_, False);
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        if (XkbQueryExtension(display_, nullptr, &xkbEvent_, nullptr, &major, &minor)) {
            XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
        }
        XSync(display_, False);
    }
    ~EventWindow() {
        if (display_) {
            XCloseDisplay(display_);
        }
    }
    bool ok() const { return display_ != nullptr; }

    // Keyboard map changes seen so far: each makes every client read the
    // map again.
    int mappingChanges() const { return mappingChanges_; }

    // Looks each key up in the server's map the moment it arrives instead of
    // in Xlib's copy, for bindings that last only briefly.
    void lookUpInServer(bool on) { lookUpInServer_ = on; }

    // The next recorded event, or "" when none arrives in time.
    std::string next(int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (std::string text = describe(event); !text.empty()) {
                    return text;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return "";
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, int(left.count()));
        }
    }

    // Everything that arrives before a marker key sent after the calls under
    // test: the library injects in call order, so the marker proves that
    // whatever those calls injected has arrived.
    Strings untilMarker(HostCoreLibrary& lib) {
        lib.key(XK_Escape, 1);
        lib.key(XK_Escape, 0);
        Strings seen;
        for (;;) {
            std::string text = next();
            if (text.empty()) {
                seen.push_back("(marker missing)");
                return seen;
            }
            if (text == "-Escape") {
                return seen;
            }
            if (text != "+Escape") {
                seen.push_back(std::move(text));
            }
        }
    }

    std::pair<int, int> pointer() {
        Window root = 0;
        Window child = 0;
        int x = -1;
        int y = -1;
        int winX = 0;
        int winY = 0;
        unsigned int mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &winX, &winY,
                      &mask);
        return {x, y};
    }

    // Whether the server's map is `want` within a second: spare keys are
    // unbound a moment after their last tap.
    bool mapBecomes(const std::vector<KeySym>& want) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (keyboardMap() != want) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::vector<KeySym> keyboardMap() {
        int minKeycode = 0;
        int maxKeycode = 0;
        XDisplayKeycodes(display_, &minKeycode, &maxKeycode);
        int perKeycode = 0;
        KeySym* map = XGetKeyboardMapping(display_, KeyCode(minKeycode),
                                          maxKeycode - minKeycode + 1, &perKeycode);
        std::vector<KeySym> copy(map, map + (maxKeycode - minKeycode + 1) * perKeycode);
        XFree(map);
        return copy;
    }

private:
    std::string describe(XEvent& event) {
        switch (event.type) {
            case MappingNotify:
                XRefreshKeyboardMapping(&event.xmapping);
                return "";
            case ButtonPress:
            case ButtonRelease:
                return (event.type == ButtonPress ? "+" : "-") +
                       std::to_string(event.xbutton.button) + "@" +
                       std::to_string(event.xbutton.x_root) + "," +
                       std::to_string(event.xbutton.y_root);
            case KeyPress:
            case KeyRelease: {
                KeySym keysym = NoSymbol;
                if (lookUpInServer_) {
                    int perKeycode = 0;
                    KeySym* row =
                        XGetKeyboardMapping(display_, KeyCode(event.xkey.keycode), 1, &perKeycode);
                    keysym = row[0];
                    XFree(row);
                } else {
                    char text[16];
                    XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
                }
                return (event.type == KeyPress ? "+" : "-") + keysymName(keysym) +
                       ((event.xkey.state & ControlMask) ? "/C" : "");
            }
            default:
                // The server tells one change in several notices (key
                // symbols, actions ...), all with the request's serial.
                if (xkbEvent_ != 0 && event.type == xkbEvent_ &&
                    reinterpret_cast<XkbAnyEvent&>(event).xkb_type == XkbMapNotify &&
                    event.xany.serial != lastChangeSerial_) {
                    lastChangeSerial_ = event.xany.serial;
                    ++mappingChanges_;
                }
                return "";
        }
    }

    Display* display_;
    int xkbEvent_ = 0;
    unsigned long lastChangeSerial_ = 0;
    bool lookUpInServer_ = false;
    int mappingChanges_ = 0;
};

class InputTest : public XvfbSuite {
protected:
    void SetUp() override {
        XvfbSuite::SetUp();
        if (HasFatalFailure())
            return;
        unsetenv("QVHC_CAPTURE");
        window = std::make_unique<EventWindow>();
        ASSERT_TRUE(window->ok());
    }
    void TearDown() override { lib.stop(); }

    HostCoreLibrary& lib = HostCoreLibrary::get();
    std::unique_ptr<EventWindow> window;
};

}  // namespace

TEST(InputMapping, PicturePixelCentreLandsOnTheArea) {
    struct Case {
        int32_t x, y, width, height;
        qvhc::DisplayInfo area;
        qvhc::ScreenPoint want;
    };
    const Case cases[] = {
        {0, 0, 100, 100, {0, 0, 0, 1000, 1000, true}, {5, 5}},
        {99, 99, 100, 100, {0, 0, 0, 1000, 1000, true}, {995, 995}},
        {1919, 0, 1920, 1080, {0, 0, 0, 1280, 720, true}, {1279, 0}},
        // Left of the primary display: 3.2 pixels into the area, not 3.8.
        {0, 0, 100, 100, {1, -640, -480, 640, 480, false}, {-637, -478}},
        // Far-off positions from the network stay inside the int32 range.
        {INT32_MAX, INT32_MIN, 1, 1, {0, 0, 0, 1000, 1000, true}, {INT32_MAX, INT32_MIN}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvhc::centreMapped(c.x, c.y, c.width, c.height, c.area), c.want)
            << c.x << "," << c.y << " in " << c.width << "x" << c.height;
    }
}

TEST(InputMapping, PenPointLandsOnTheAreaWithoutHalfPixel) {
    struct Case {
        int32_t x, y, width, height;
        qvhc::DisplayInfo area;
        qvhc::ScreenPoint want;
    };
    const Case cases[] = {
        {0, 0, 100, 100, {0, 0, 0, 1000, 1000, true}, {0, 0}},
        {99, 50, 100, 100, {0, 0, 0, 1000, 1000, true}, {990, 500}},
        {1, 1, 3, 3, {0, 10, 20, 100, 100, true}, {43, 53}},
        // Left of the primary display: 6.4 pixels into the area, not 6.6.
        {1, 1, 100, 100, {1, -640, -480, 640, 480, false}, {-634, -476}},
        {INT32_MAX, INT32_MIN, 1, 1, {0, 0, 0, 1000, 1000, true}, {INT32_MAX, INT32_MIN}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvhc::penMapped(c.x, c.y, c.width, c.height, c.area), c.want)
            << c.x << "," << c.y << " in " << c.width << "x" << c.height;
    }
}

TEST_F(InputTest, PointerMapsOntoThePrimaryDisplayWithoutCapture) {
    lib.pointer(0, 0, 1, 96, 60);
    lib.pointer(95, 59, 0, 96, 60);
    EXPECT_EQ(window->untilMarker(lib), (Strings{"+1@645,5", "-1@1595,595"}));
    EXPECT_EQ(window->pointer(), std::make_pair(1595, 595));
}

TEST_F(InputTest, PointerFollowsTheCapturedDisplayAndItsEnd) {
    int32_t w = 0, h = 0, hevc = -1, id = -1;
    ASSERT_EQ(lib.start(640, 480, 30, 2'000'000, 0, 1, Deliveries::callback(), &w, &h, &hevc, &id),
              1);
    ASSERT_EQ(id, 1);
    // "left" starts 640 pixels left of the primary display.
    lib.pointer(0, 0, 1, 64, 48);
    lib.pointer(63, 47, 0, 64, 48);
    EXPECT_EQ(window->untilMarker(lib), (Strings{"+1@5,5", "-1@635,475"}));

    lib.stop();
    lib.pointer(0, 0, 0, 96, 60);
    window->untilMarker(lib);
    EXPECT_EQ(window->pointer(), std::make_pair(645, 5));
}

TEST_F(InputTest, ButtonsActOnlyWhenTheyChange) {
    // (10, 10) in a 96x60 picture is root (745, 105) on "main". A wheel bit
    // clicks once when it becomes set, also while the other one stays set.
    for (int32_t buttons : {1, 1, 0, 2, 4, 0, 8, 8, 16, 24, 0}) {
        lib.pointer(10, 10, buttons, 96, 60);
    }
    EXPECT_EQ(window->untilMarker(lib),
              (Strings{"+1@745,105", "-1@745,105", "+2@745,105", "-2@745,105", "+3@745,105",
                       "-3@745,105", "+4@745,105", "-4@745,105", "+5@745,105", "-5@745,105",
                       "+4@745,105", "-4@745,105"}));
}

TEST_F(InputTest, KeysArriveAsTheirKeysyms) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> keys;
        Strings want;
    };
    const Case cases[] = {
        {"capital letter", {{'A', 1}, {'A', 0}}, {"+Shift_L", "+A", "-A", "-Shift_L"}},
        {"capital letter with Shift held",
         {{XK_Shift_L, 1}, {'A', 1}, {'A', 0}, {XK_Shift_L, 0}},
         {"+Shift_L", "+A", "-A", "-Shift_L"}},
        {"small letter", {{'q', 1}, {'q', 0}}, {"+q", "-q"}},
        {"Ctrl+C",
         {{XK_Control_L, 1}, {'c', 1}, {'c', 0}, {XK_Control_L, 0}},
         {"+Control_L", "+c/C", "-c/C", "-Control_L/C"}},
        {"shortcut key let go after its modifier",
         {{XK_Control_L, 1}, {'c', 1}, {XK_Control_L, 0}, {'c', 0}},
         {"+Control_L", "+c/C", "-Control_L/C", "-c"}},
        {"special keys",
         {{' ', 1},
          {' ', 0},
          {XK_Return, 1},
          {XK_Return, 0},
          {XK_F5, 1},
          {XK_F5, 0},
          {XK_Left, 1},
          {XK_Left, 0}},
         {"+space", "-space", "+Return", "-Return", "+F5", "-F5", "+Left", "-Left"}},
        {"Meta is the Super key", {{XK_Meta_L, 1}, {XK_Meta_L, 0}}, {"+Super_L", "-Super_L"}},
        {"codes that are no key", {{0x12345678, 1}, {0x01000041, 1}, {0x0100D800, 1}, {-5, 1}}, {}},
    };
    for (const Case& c : cases) {
        for (const auto& [code, down] : c.keys) {
            lib.key(code, down);
        }
        EXPECT_EQ(window->untilMarker(lib), c.want) << c.name;
    }
}

TEST_F(InputTest, CharacterWithoutKeyIsTypedOnASpareKeyAndTheMapRestored) {
    const std::vector<KeySym> before = window->keyboardMap();
    window->lookUpInServer(true);
    std::thread typing([this] {
        lib.key(0x0101F600, 1);
        lib.key(0x0101F600, 0);
    });
    const std::string press = window->next();
    typing.join();
    EXPECT_EQ(press, "+U0001F600");
    // The release of the same tap, and nothing for the key-up.
    const Strings rest = window->untilMarker(lib);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].substr(0, 1), "-");
    EXPECT_TRUE(window->mapBecomes(before));
}

TEST_F(InputTest, TextWithoutKeysIsTypedInOrderWithoutHoldingTheCaller) {
    const std::vector<KeySym> before = window->keyboardMap();
    // 100 characters of Russian, none on the layout but the spaces, with
    // more distinct letters than the server has spare keys: keys are rebound
    // within the text.
    const std::u32string text =
        U"съешь же ещё этих мягких французских булок да выпей чаю "
        U"в чащах юга жил бы цитрус да но фальшивый эк";
    ASSERT_EQ(text.size(), 100u);
    Strings want;
    for (const char32_t c : text) {
        want.push_back("+" + keysymName(c == U' ' ? KeySym(XK_space) : KeySym(0x01000000 + c)));
    }

    window->lookUpInServer(true);
    using Clock = std::chrono::steady_clock;
    Clock::duration longestCall{};
    Clock::time_point callsDone{};
    const auto start = Clock::now();
    // A client reads its events as they come, as any program does.
    std::thread typing([&] {
        for (const char32_t c : text) {
            const int32_t code = c == U' ' ? int32_t(XK_space) : int32_t(0x01000000 + c);
            const auto before = Clock::now();
            lib.key(code, 1);
            lib.key(code, 0);
            if (c != U' ') {
                longestCall = std::max(longestCall, Clock::now() - before);
            }
        }
        callsDone = Clock::now();
    });
    Strings pressed;
    while (pressed.size() < want.size()) {
        const std::string event = window->next();
        if (event.empty()) {
            break;
        }
        if (event[0] == '+') {
            pressed.push_back(event);
        }
    }
    const auto typed = Clock::now() - start;
    typing.join();
    auto joined = [](const Strings& list) {
        std::string out;
        for (const std::string& e : list) {
            out += e.substr(1) + " ";
        }
        return out;
    };
    EXPECT_EQ(joined(pressed), joined(want));
    using std::chrono::milliseconds;
    EXPECT_LT(longestCall, milliseconds(25)) << "a character without a key made its caller wait";
    // 33 distinct letters on the server's 19 spare keys take four batches,
    // three of them waiting for clients to read the keys they rebind.
    EXPECT_LT(typed, milliseconds(300));
    EXPECT_TRUE(window->mapBecomes(before));
    window->untilMarker(lib);
    // One change per batch and one to restore, not two per character.
    EXPECT_LE(window->mappingChanges(), 6);
    std::printf(
        "100 characters without keys: longest call %.2f ms, all calls %.1f ms, "
        "all arrived in %.1f ms, %d keyboard map changes\n",
        std::chrono::duration<double, std::milli>(longestCall).count(),
        std::chrono::duration<double, std::milli>(callsDone - start).count(),
        std::chrono::duration<double, std::milli>(typed).count(), window->mappingChanges());
}

TEST_F(InputTest, KeysAfterCharactersWithoutKeysKeepTheirOrderAndModifiers) {
    window->lookUpInServer(true);
    // Shift pressed while the character before it still waits for its
    // spare key: the capital after it is typed under the device's Shift.
    for (const auto& [code, down] : std::vector<std::pair<int32_t, int32_t>>{{0x01000434, 1},
                                                                             {0x01000434, 0},
                                                                             {' ', 1},
                                                                             {' ', 0},
                                                                             {XK_Shift_L, 1},
                                                                             {'A', 1},
                                                                             {'A', 0},
                                                                             {XK_Shift_L, 0},
                                                                             {'q', 1},
                                                                             {'q', 0}}) {
        lib.key(code, down);
    }
    Strings seen = window->untilMarker(lib);
    // The spare key's release may be read after it was unbound.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1].substr(0, 1), "-");
    seen.erase(seen.begin() + 1);
    EXPECT_EQ(seen, (Strings{"+U0434", "+space", "-space", "+Shift_L", "+a", "-a", "-Shift_L", "+q",
                             "-q"}));
}

TEST_F(InputTest, ScrollUnitsBecomeWheelClicks) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> scrolls;
        std::string buttons;  // pressed, in order
    };
    const Case cases[] = {
        {"one notch down", {{0, 40}}, "5"},
        {"two notches up", {{0, -80}}, "44"},
        {"right, then left", {{40, 0}, {-40, 0}}, "76"},
        {"vertical before horizontal", {{40, 40}}, "57"},
        {"small deltas add up", {{0, 10}, {0, 10}, {0, 10}, {0, 10}}, "5"},
        {"opposite deltas cancel", {{0, 30}, {0, -30}, {-20, 0}, {20, 0}}, ""},
        {"a wild delta is bounded", {{0, 40'000}}, std::string(100, '5')},
    };
    for (const Case& c : cases) {
        for (const auto& [dx, dy] : c.scrolls) {
            lib.scroll(dx, dy);
        }
        std::string pressed;
        for (const std::string& e : window->untilMarker(lib)) {
            if (e[0] == '+') {
                pressed += e.substr(1, 1);
            }
        }
        EXPECT_EQ(pressed, c.buttons) << c.name;
    }
}

TEST_F(InputTest, PenWithoutDeviceDrivesTheMouse) {
    lib.pen(0, 0, 3, -1.0, 0, 0, 0, 96, 60);      // hover: moves only
    lib.pen(10, 10, 0, 0.5, 10, -10, 0, 96, 60);  // touches: left button down
    lib.pen(20, 20, 1, 0.7, 0, 0, 0, 96, 60);     // drags
    lib.pen(20, 20, 2, 0.0, 0, 0, 0, 96, 60);     // lifts
    lib.pen(30, 30, 1, 0.7, 0, 0, 1, 96, 60);     // a move out of contact presses nothing
    EXPECT_EQ(window->untilMarker(lib), (Strings{"+1@745,105", "-1@845,205"}));
    EXPECT_EQ(window->pointer(), std::make_pair(945, 305));
}

TEST_F(InputTest, RefusedArgumentsAndTouchInjectNothing) {
    lib.pointer(0, 0, 0, 96, 60);
    window->untilMarker(lib);
    ASSERT_EQ(window->pointer(), std::make_pair(645, 5));

    EXPECT_EQ(lib.touchAvailable(), 0);
    const std::vector<int32_t> contacts(4 * 11, 1);
    lib.pointer(50, 50, 1, 0, 60);
    lib.pointer(50, 50, 1, 96, -1);
    lib.pen(50, 50, 0, 1.0, 0, 0, 0, 0, 60);
    lib.touch(nullptr, 1, 96, 60);
    lib.touch(contacts.data(), 11, 96, 60);
    lib.touch(contacts.data(), 10, 0, 60);
    lib.touch(contacts.data(), 1, 96, 60);  // valid, but there is no touch device
    EXPECT_EQ(window->untilMarker(lib), Strings{});
    EXPECT_EQ(window->pointer(), std::make_pair(645, 5));
}

TEST(InputServerLoss, InputReachesTheServerThatReplacedALostOne) {
    HostCoreLibrary& lib = HostCoreLibrary::get();
    XvfbServer first("640x480");
    ASSERT_TRUE(first.ok()) << "could not start Xvfb through scripts/start-xvfb.sh";
    setenv("DISPLAY", first.name().c_str(), 1);
    lib.pointer(0, 0, 0, 64, 48);
    ASSERT_TRUE(first.stopAndWait(SIGTERM, 10'000));

    XvfbServer second("640x480");
    ASSERT_TRUE(second.ok()) << "could not start Xvfb through scripts/start-xvfb.sh";
    setenv("DISPLAY", second.name().c_str(), 1);
    EventWindow window;
    ASSERT_TRUE(window.ok());
    // The very first call after the loss arrives.
    lib.pointer(1, 1, 1, 64, 48);
    lib.pointer(1, 1, 0, 64, 48);
    EXPECT_EQ(window.untilMarker(lib), (Strings{"+1@15,15", "-1@15,15"}));
}
