#pragma once

#include <X11/Xlib.h>
// X.h names a query class CursorShape; the capture interface uses the name
// for its cursor image type.
#undef CursorShape

#include <cstdint>
#include <map>
#include <memory>

#include "input.h"
#include "linux/uinput_pen.h"
#include "linux/uinput_touch.h"
#include "x11/spare_key_typist.h"
#include "x11/x11_connection.h"

namespace qvhc {

// Injects input into the X display named by DISPLAY through XTest, on a
// connection of its own that is opened on first use and again after the
// server was lost. Pen and touch go through virtual uinput devices laid over
// the whole screen; where uinput is out of reach, the pen moves and clicks
// the mouse and touch is unavailable. Characters without a key in the layout
// are typed by a SpareKeyTypist and never make the caller wait.
class X11Input : public Input {
public:
    // With waitForTyping, a key call returns only once its character reached
    // the server, for a caller that checks where keys go before each one.
    explicit X11Input(bool waitForTyping = false) : waitForTyping_(waitForTyping) {}

    void pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) override;
    void scroll(int32_t dx, int32_t dy) override;
    void key(int32_t keyCode, bool down) override;
    void pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX, int32_t tiltY,
             bool eraser, int32_t width, int32_t height) override;
    bool touch(const TouchContact* contacts, int32_t count, int32_t width, int32_t height) override;
    bool touchAvailable() override;

    // Wheel steps at most per direction and call: a wild delta from the
    // network must not hold the input lock for millions of clicks.
    static constexpr int32_t kMaxWheelClicks = 100;

private:
    // The connection, or null when no server answers or it lacks XTest.
    Display* display();
    // Keeps Xlib's keyboard map current after anyone changed it, and notices
    // a lost server.
    void readEvents(Display* d);
    using Mapping = ScreenPoint (*)(int32_t, int32_t, int32_t, int32_t, const DisplayInfo&);
    bool rootPoint(Display* d, int32_t x, int32_t y, int32_t width, int32_t height,
                   ScreenPoint* out, Mapping mapping = centreMapped);
    // The devices, created on first need and never tried again: without
    // uinput the answer will not change while the process runs.
    UinputPen* penDevice(Display* d);
    UinputTouch* touchDevice(Display* d);
    void focusCapturedWindow();
    void wheel(Display* d, int32_t clicks, unsigned int back, unsigned int forward);
    void typeCharacter(Display* d, KeySym keysym);
    // The layout's keycode for keysym, 0 when it has none of its own.
    KeyCode layoutKeycode(Display* d, KeySym keysym);
    SpareKeyTypist& typist();
    // Lets characters still queued for spare keys reach the server first, so
    // that input keeps its order.
    void flushTyping();

    const bool waitForTyping_;
    std::unique_ptr<x11::Connection> connection_;
    bool haveXTest_ = false;
    int32_t previousButtons_ = 0;
    // Scroll units not yet worth a whole wheel click, kept for the next call.
    WheelNotches notches_;
    bool ctrl_ = false;
    bool alt_ = false;
    bool super_ = false;
    PenAsPointer pen_;
    // Characters that went down as shortcuts, by code: their key-up releases
    // the same keycode even when the modifier was let go first.
    std::map<int32_t, KeyCode> shortcutKeys_;
    std::unique_ptr<UinputPen> penDevice_;
    bool penTried_ = false;
    std::unique_ptr<UinputTouch> touchDevice_;
    bool touchTried_ = false;
    // Made on the first character without a key; last, so that it restores
    // the layout before anything else goes.
    std::unique_ptr<SpareKeyTypist> typist_;
};

}  // namespace qvhc
