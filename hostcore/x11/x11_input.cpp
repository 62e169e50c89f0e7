#include "x11/x11_input.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "capture_geometry.h"
#include "captured_window.h"
#include "character_keysym.h"
#include "x11/ewmh.h"

namespace qvhc {

namespace {

// How long a press waits for the window manager to bring the captured window
// to the front.
constexpr auto kActivateWait = std::chrono::milliseconds(300);

struct XFreeDeleter {
    void operator()(void* p) const { XFree(p); }
};
using KeySymList = std::unique_ptr<KeySym, XFreeDeleter>;

// The keysym to press for a key of the special-key table, NoSymbol for any
// other code.
KeySym specialKey(int32_t code) {
    if ((code >= XK_Left && code <= XK_Down) || (code >= XK_F1 && code <= XK_F24)) {
        return KeySym(code);
    }
    switch (code) {
        // The sender's system key; X calls the key that carries it Super.
        case XK_Meta_L:
            return XK_Super_L;
        case XK_Meta_R:
            return XK_Super_R;
        case XK_space:
        case XK_ISO_Level3_Shift:
        case XK_Alt_R:
        case XK_BackSpace:
        case XK_Tab:
        case XK_Return:
        case XK_Pause:
        case XK_Scroll_Lock:
        case XK_Escape:
        case XK_Home:
        case XK_Page_Up:
        case XK_Page_Down:
        case XK_End:
        case XK_Print:
        case XK_Insert:
        case XK_Menu:
        case XK_Num_Lock:
        case XK_KP_Enter:
        case XK_Shift_L:
        case XK_Shift_R:
        case XK_Control_L:
        case XK_Control_R:
        case XK_Caps_Lock:
        case XK_Super_L:
        case XK_Super_R:
        case XK_Alt_L:
        case XK_Delete:
        case XF86XK_AudioLowerVolume:
        case XF86XK_AudioMute:
        case XF86XK_AudioRaiseVolume:
        case XF86XK_AudioPlay:
        case XF86XK_AudioStop:
        case XF86XK_AudioPrev:
        case XF86XK_AudioNext:
            return KeySym(code);
        default:
            return NoSymbol;
    }
}

// The keysym of a character code, NoSymbol when the code is none.
KeySym characterKey(int32_t code) {
    return isCharacterKeysym(code) ? KeySym(code) : NoSymbol;
}

void tap(Display* d, KeyCode keycode) {
    XTestFakeKeyEvent(d, keycode, True, CurrentTime);
    XTestFakeKeyEvent(d, keycode, False, CurrentTime);
}

}  // namespace

Display* X11Input::display() {
    if (connection_ && !connection_->lost()) {
        // Reading finds a server that went away before any input is lost on it.
        readEvents(connection_->display());
    }
    if (connection_ && !connection_->lost()) {
        return haveXTest_ ? connection_->display() : nullptr;
    }
    // A new server holds no button or key of ours.
    connection_ = x11::Connection::open();
    previousButtons_ = 0;
    notches_.reset();
    ctrl_ = alt_ = super_ = false;
    pen_.reset();
    shortcutKeys_.clear();
    if (!connection_) {
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    Display* d = connection_->display();
    haveXTest_ = XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor) != 0;
    if (!haveXTest_) {
        return nullptr;
    }
    // Input still arrives while another client grabs the server.
    XTestGrabControl(d, True);
    return d;
}

void X11Input::readEvents(Display* d) {
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        }
    }
}

bool X11Input::rootPoint(Display* d, int32_t x, int32_t y, int32_t width, int32_t height,
                         ScreenPoint* out, Mapping mapping) {
    const std::vector<x11::Monitor> monitors = x11::monitors(d);
    const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                      [](const x11::Monitor& m) { return m.info.primary; });
    if (primary == monitors.end()) {
        return false;
    }
    DisplayInfo area = CaptureGeometry::get();
    if (area.width <= 0 || area.height <= 0) {
        area = primary->info;
    }
    // Virtual-screen coordinates count from the primary display's corner.
    const ScreenPoint p = mapping(x, y, width, height, area);
    const int64_t rootX = int64_t(p.x) + primary->rootX - primary->info.x;
    const int64_t rootY = int64_t(p.y) + primary->rootY - primary->info.y;
    const int screen = DefaultScreen(d);
    out->x = int32_t(std::clamp<int64_t>(rootX, 0, DisplayWidth(d, screen) - 1));
    out->y = int32_t(std::clamp<int64_t>(rootY, 0, DisplayHeight(d, screen) - 1));
    return true;
}

void X11Input::focusCapturedWindow() {
    const int64_t window = CapturedWindow::get();
    if (window <= 0 || window > 0x1FFFFFFF || !connection_ || connection_->lost()) {
        return;
    }
    // The press that follows must find it in front, not the window that
    // covered it.
    x11::Ewmh(connection_->display()).bringToFront(Window(window), kActivateWait);
}

void X11Input::pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) {
    Display* d = display();
    ScreenPoint p;
    if (!d || !rootPoint(d, x, y, width, height, &p)) {
        return;
    }
    flushTyping();
    // No caption guard here: a captured window's picture is its client area,
    // which holds none of the window manager's buttons (X11WindowCapture).
    const int32_t pressed = buttons & ~previousButtons_;
    if (pressed & (kButtonLeft | kButtonMiddle | kButtonRight)) {
        focusCapturedWindow();
    }
    XTestFakeMotionEvent(d, DefaultScreen(d), p.x, p.y, CurrentTime);
    const int32_t changed = buttons ^ previousButtons_;
    constexpr struct {
        int32_t bit;
        unsigned int button;
    } kButtons[] = {{kButtonLeft, Button1}, {kButtonMiddle, Button2}, {kButtonRight, Button3}};
    for (const auto& b : kButtons) {
        if (changed & b.bit) {
            XTestFakeButtonEvent(d, b.button, (buttons & b.bit) ? True : False, CurrentTime);
        }
    }
    if (pressed & kWheelUpPulse) {
        wheel(d, 1, Button5, Button4);
    }
    if (pressed & kWheelDownPulse) {
        wheel(d, 1, Button4, Button5);
    }
    previousButtons_ = buttons;
    XFlush(d);
}

void X11Input::wheel(Display* d, int32_t clicks, unsigned int back, unsigned int forward) {
    const unsigned int button = clicks < 0 ? back : forward;
    const int32_t count = std::min(clicks < 0 ? -clicks : clicks, kMaxWheelClicks);
    for (int32_t i = 0; i < count; ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
}

void X11Input::scroll(int32_t dx, int32_t dy) {
    Display* d = display();
    if (!d) {
        return;
    }
    flushTyping();
    focusCapturedWindow();
    const WheelNotches::Notches n = notches_.add(dx, dy);
    const int64_t clicksY = n.y;
    const int64_t clicksX = n.x;
    // Button 5 moves the view down the content, button 7 to the right.
    wheel(d, int32_t(std::clamp<int64_t>(clicksY, -kMaxWheelClicks, kMaxWheelClicks)), Button4,
          Button5);
    wheel(d, int32_t(std::clamp<int64_t>(clicksX, -kMaxWheelClicks, kMaxWheelClicks)), 6, 7);
    XFlush(d);
}

void X11Input::key(int32_t code, bool down) {
    Display* d = display();
    if (!d) {
        return;
    }
    switch (code) {
        case XK_Control_L:
        case XK_Control_R:
            ctrl_ = down;
            break;
        case XK_Alt_L:
        case XK_Alt_R:
            alt_ = down;
            break;
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_Super_L:
        case XK_Super_R:
            super_ = down;
            break;
        default:
            break;
    }
    if (const KeySym special = specialKey(code); special != NoSymbol) {
        if (const KeyCode keycode = XKeysymToKeycode(d, special); keycode != 0) {
            if (typist_ && IsModifierKey(special)) {
                // The characters after a modifier are chosen by the server's
                // modifier state, so it waits until the run has been sent.
                typist_->flush();
            } else if (typist_ && typist_->busy()) {
                // A space or Return inside typed text stays in its run.
                typist_->layoutKey(keycode, 0, down, !down);
                return;
            }
            XTestFakeKeyEvent(d, keycode, down ? True : False, CurrentTime);
            XFlush(d);
        }
        return;
    }
    const KeySym character = characterKey(code);
    if (character == NoSymbol) {
        return;
    }
    if (!down) {
        if (const auto it = shortcutKeys_.find(code); it != shortcutKeys_.end()) {
            flushTyping();
            XTestFakeKeyEvent(d, it->second, False, CurrentTime);
            shortcutKeys_.erase(it);
            XFlush(d);
        }
        return;
    }
    // With a modifier held the key itself goes down, whatever level the
    // character is on, so that Ctrl+C reaches the program as Control and c.
    if (ctrl_ || alt_ || super_) {
        if (const KeyCode keycode = layoutKeycode(d, character); keycode != 0) {
            flushTyping();
            XTestFakeKeyEvent(d, keycode, True, CurrentTime);
            shortcutKeys_[code] = keycode;
            XFlush(d);
            return;
        }
    }
    typeCharacter(d, character);
}

void X11Input::typeCharacter(Display* d, KeySym keysym) {
    int level = -1;
    const KeyCode keycode = layoutKeycode(d, keysym);
    if (keycode != 0) {
        int perKeycode = 0;
        KeySymList row(XGetKeyboardMapping(d, keycode, 1, &perKeycode));
        if (row && perKeycode > 0 && row.get()[0] == keysym) {
            level = 0;
        } else if (row && perKeycode > 1 && row.get()[1] == keysym) {
            level = 1;
        }
    }
    XkbStateRec state{};
    XkbGetState(d, XkbUseCoreKbd, &state);
    const bool shiftHeld = (state.mods & ShiftMask) != 0;
    const bool locked = (state.mods & LockMask) != 0;
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    // Held Shift or Caps Lock would turn the key into another character;
    // the spare key carries the character on both levels.
    const bool onLayout = (level == 0 && !shiftHeld && !locked) ||
                          (level == 1 && !locked && (shiftHeld || shift != 0));
    if (!onLayout) {
        // Off the caller's thread, batched with the characters around it.
        typist().type(keysym);
        if (waitForTyping_) {
            typist_->flush();
        }
        return;
    }
    if (typist_ && typist_->busy()) {
        typist_->layoutKey(keycode, level == 1 && !shiftHeld ? shift : 0, true, true);
        return;
    }
    if (level == 0 && !shiftHeld && !locked) {
        tap(d, keycode);
    } else {
        if (!shiftHeld) {
            XTestFakeKeyEvent(d, shift, True, CurrentTime);
        }
        tap(d, keycode);
        if (!shiftHeld) {
            XTestFakeKeyEvent(d, shift, False, CurrentTime);
        }
    }
    XFlush(d);
}

KeyCode X11Input::layoutKeycode(Display* d, KeySym keysym) {
    const KeyCode keycode = XKeysymToKeycode(d, keysym);
    // A spare key the typist bound is about to lose that binding.
    return keycode != 0 && typist_ && typist_->owns(keycode) ? 0 : keycode;
}

SpareKeyTypist& X11Input::typist() {
    if (!typist_) {
        typist_ = std::make_unique<SpareKeyTypist>();
    }
    return *typist_;
}

void X11Input::flushTyping() {
    if (typist_) {
        typist_->flush();
    }
}

UinputPen* X11Input::penDevice(Display* d) {
    if (!penTried_) {
        penTried_ = true;
        const int screen = DefaultScreen(d);
        penDevice_ = UinputPen::create(DisplayWidth(d, screen), DisplayHeight(d, screen));
    }
    return penDevice_.get();
}

UinputTouch* X11Input::touchDevice(Display* d) {
    if (!touchTried_) {
        touchTried_ = true;
        const int screen = DefaultScreen(d);
        touchDevice_ = UinputTouch::create(DisplayWidth(d, screen), DisplayHeight(d, screen));
    }
    return touchDevice_.get();
}

void X11Input::pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX,
                   int32_t tiltY, bool eraser, int32_t width, int32_t height) {
    Display* d = display();
    if (!d) {
        return;
    }
    // The server maps the pen device onto the whole root window, so it takes
    // root coordinates.
    if (UinputPen* device = penDevice(d)) {
        ScreenPoint p;
        if (!rootPoint(d, x, y, width, height, &p, penMapped)) {
            return;
        }
        flushTyping();
        if (phase == 0) {
            focusCapturedWindow();
        }
        device->pen(p.x, p.y, phase, pressure, tiltX, tiltY, eraser);
        return;
    }
    // Pressure, tilt and eraser need a pen device; the mouse carries only
    // contact. pointer() focuses the captured window when contact begins.
    pointer(x, y, pen_.buttons(phase, previousButtons_), width, height);
}

bool X11Input::touch(const TouchContact* contacts, int32_t count, int32_t width, int32_t height) {
    Display* d = display();
    UinputTouch* device = d ? touchDevice(d) : nullptr;
    if (!device) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    // No caption guard here either: the captured picture holds no caption
    // buttons (X11WindowCapture).
    std::vector<TouchContact> mapped(contacts, contacts + count);
    bool down = false;
    for (TouchContact& c : mapped) {
        ScreenPoint p;
        if (!rootPoint(d, c.x, c.y, width, height, &p)) {
            return false;
        }
        c.x = p.x;
        c.y = p.y;
        down = down || c.phase == 0;
    }
    flushTyping();
    if (down) {
        focusCapturedWindow();
    }
    return device->touch(mapped.data(), int32_t(mapped.size()));
}

bool X11Input::touchAvailable() {
    Display* d = display();
    return d && touchDevice(d);
}

}  // namespace qvhc
