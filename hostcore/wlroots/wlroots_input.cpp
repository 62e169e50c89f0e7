#include "wlroots/wlroots_input.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "capture_geometry.h"
#include "captured_window.h"
#include "character_keysym.h"
#include "wlroots/foreign_toplevels.h"
#include "wlroots/shm_buffer.h"

namespace qvhc {

namespace {

// A watched window comes to the front before it is pressed, as on X11.
void raiseCapturedWindow() {
    if (const int64_t window = CapturedWindow::get(); window > 0) {
        ForeignToplevels::shared().activate(window);
    }
}

uint32_t nowMs() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// The key a device's keysym means here: the sender's system key is Super.
uint32_t localKeysym(int32_t code) {
    switch (code) {
        case XK_Meta_L:
            return XK_Super_L;
        case XK_Meta_R:
            return XK_Super_R;
        default:
            return uint32_t(code);
    }
}

}  // namespace

struct WlrootsInput::Devices {
    // Declared first, destroyed last: every proxy below belongs to it.
    std::unique_ptr<WaylandClient> client;
    std::unique_ptr<WaylandOutputs> outputs;
    WaylandPtr<wl_seat> seat;
    WaylandPtr<zwlr_virtual_pointer_manager_v1> pointerManager;
    WaylandPtr<zwlr_virtual_pointer_v1> pointer;
    WaylandPtr<zwp_virtual_keyboard_manager_v1> keyboardManager;
    WaylandPtr<zwp_virtual_keyboard_v1> keyboard;
    std::unique_ptr<VirtualKeymap> keymap;
    XkbState state;  // what our keys hold down, for the modifiers we send
    uint32_t spareKeysym = 0;
    uint32_t sentModifiers[4] = {};
    std::chrono::steady_clock::time_point made;
    bool settled = false;

    bool uploadKeymap(const std::string& text) {
        UniqueFd fd = anonymousFile(text.size() + 1);
        if (!fd.valid() ||
            pwrite(fd.get(), text.c_str(), text.size() + 1, 0) != ssize_t(text.size() + 1)) {
            return false;
        }
        zwp_virtual_keyboard_v1_keymap(keyboard.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd.get(),
                                       uint32_t(text.size() + 1));
        // A new keymap starts without modifiers: ours are sent again.
        sendModifiers(true);
        return client->flush();
    }

    void sendModifiers(bool always) {
        const uint32_t mods[4] = {
            xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE)};
        if (always || std::memcmp(mods, sentModifiers, sizeof mods) != 0) {
            std::memcpy(sentModifiers, mods, sizeof mods);
            zwp_virtual_keyboard_v1_modifiers(keyboard.get(), mods[0], mods[1], mods[2], mods[3]);
        }
    }

    bool shiftHeld() const {
        return xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_SHIFT,
                                            XKB_STATE_MODS_DEPRESSED) > 0;
    }
    bool capsLocked() const {
        return xkb_state_mod_name_is_active(state.get(), XKB_MOD_NAME_CAPS, XKB_STATE_MODS_LOCKED) >
               0;
    }
};

WlrootsInput::WlrootsInput() {
    devices();
}

WlrootsInput::~WlrootsInput() = default;

WlrootsInput::Devices* WlrootsInput::devices() {
    if (devices_ && devices_->client->pump()) {
        if (!devices_->settled) {
            // Once, after the devices were made: clients take in the new
            // seat before anything is pressed.
            const auto age = std::chrono::steady_clock::now() - devices_->made;
            if (age < kSettle) {
                std::this_thread::sleep_for(kSettle - age);
            }
            devices_->settled = true;
        }
        return devices_.get();
    }
    // A new compositor holds no button or key of ours.
    devices_.reset();
    previousButtons_ = 0;
    pen_.reset();
    notches_.reset();
    shortcutKeys_.clear();
    // Without a compositor each call would wait for one: asked again only
    // after kRetry.
    const auto now = std::chrono::steady_clock::now();
    if (failedAt_ && now - *failedAt_ < kRetry) {
        return nullptr;
    }
    failedAt_ = now;
    auto d = std::make_unique<Devices>();
    d->client = WaylandClient::connect();
    if (!d->client) {
        return nullptr;
    }
    d->seat.reset(static_cast<wl_seat*>(d->client->bind(wl_seat_interface, 1)));
    d->pointerManager.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
        d->client->bind(zwlr_virtual_pointer_manager_v1_interface, 1)));
    d->keyboardManager.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
        d->client->bind(zwp_virtual_keyboard_manager_v1_interface, 1)));
    d->keymap = VirtualKeymap::fromDefaults();
    if (!d->seat || !d->pointerManager || !d->keyboardManager || !d->keymap) {
        std::fprintf(stderr,
                     "Input: the compositor offers no virtual pointer and keyboard, or "
                     "the keyboard layout does not compile\n");
        return nullptr;
    }
    d->outputs = std::make_unique<WaylandOutputs>(*d->client);
    d->state.reset(xkb_state_new(d->keymap->keymap()));
    d->pointer.reset(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(d->pointerManager.get(),
                                                                            d->seat.get()));
    d->keyboard.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
        d->keyboardManager.get(), d->seat.get()));
    if (!d->state || !d->uploadKeymap(d->keymap->text()) || !d->client->roundtrip()) {
        std::fprintf(stderr, "Input: the compositor refused the virtual devices\n");
        return nullptr;
    }
    d->made = std::chrono::steady_clock::now();
    failedAt_.reset();
    devices_ = std::move(d);
    return devices_.get();
}

void WlrootsInput::finish(Devices& d) {
    if (!d.client->flush()) {
        devices_.reset();
    }
}

void WlrootsInput::pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) {
    const DisplayInfo area = CaptureGeometry::get();
    Devices* d = area.width > 0 && area.height > 0 ? devices() : nullptr;
    if (!d) {
        return;
    }
    const DisplayInfo layout = d->outputs->layout();
    const ScreenPoint p = centreMapped(x, y, width, height, area);
    if (layout.width <= 0 || layout.height <= 0) {
        return;
    }
    const int32_t pressed = buttons & ~previousButtons_;
    if (pressed & (kButtonLeft | kButtonMiddle | kButtonRight)) {
        raiseCapturedWindow();
    }
    const uint32_t time = nowMs();
    zwlr_virtual_pointer_v1_motion_absolute(
        d->pointer.get(), time, uint32_t(std::clamp(p.x - layout.x, 0, layout.width - 1)),
        uint32_t(std::clamp(p.y - layout.y, 0, layout.height - 1)), uint32_t(layout.width),
        uint32_t(layout.height));
    zwlr_virtual_pointer_v1_frame(d->pointer.get());
    const int32_t changed = buttons ^ previousButtons_;
    for (const EvdevButton& b : kEvdevButtons) {
        if (changed & b.bit) {
            zwlr_virtual_pointer_v1_button(d->pointer.get(), time, b.code,
                                           (buttons & b.bit) ? WL_POINTER_BUTTON_STATE_PRESSED
                                                             : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(d->pointer.get());
        }
    }
    previousButtons_ = buttons;
    if (pressed & kWheelUpPulse) {
        wheel(*d, WL_POINTER_AXIS_VERTICAL_SCROLL, -1);
    }
    if (pressed & kWheelDownPulse) {
        wheel(*d, WL_POINTER_AXIS_VERTICAL_SCROLL, 1);
    }
    finish(*d);
}

void WlrootsInput::wheel(Devices& d, uint32_t axis, int64_t clicks) {
    if (clicks == 0) {
        return;
    }
    const int32_t steps = int32_t(std::clamp<int64_t>(clicks, -kMaxWheelClicks, kMaxWheelClicks));
    // A wheel notch is 15 units of scrolling, as libinput reports one.
    zwlr_virtual_pointer_v1_axis_source(d.pointer.get(), WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(d.pointer.get(), nowMs(), axis,
                                          wl_fixed_from_int(15 * steps), steps);
    zwlr_virtual_pointer_v1_frame(d.pointer.get());
}

void WlrootsInput::scroll(int32_t dx, int32_t dy) {
    // Whole notches only; the rest waits for the next call, as on X11.
    const WheelNotches::Notches n = notches_.add(dx, dy);
    if (n.x == 0 && n.y == 0) {
        return;
    }
    if (Devices* d = devices()) {
        wheel(*d, WL_POINTER_AXIS_VERTICAL_SCROLL, n.y);
        wheel(*d, WL_POINTER_AXIS_HORIZONTAL_SCROLL, n.x);
        finish(*d);
    }
}

void WlrootsInput::sendKey(Devices& d, uint32_t keycode, bool down) {
    zwp_virtual_keyboard_v1_key(
        d.keyboard.get(), nowMs(), keycode - 8,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (keycode != d.keymap->spareKeycode()) {
        xkb_state_update_key(d.state.get(), keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    d.sendModifiers(false);
}

void WlrootsInput::tap(Devices& d, uint32_t keycode) {
    sendKey(d, keycode, true);
    sendKey(d, keycode, false);
}

void WlrootsInput::key(int32_t code, bool down) {
    Devices* d = devices();
    if (!d) {
        return;
    }
    if (down) {
        raiseCapturedWindow();
    }
    const uint32_t keysym = localKeysym(code);
    if (!isCharacterKeysym(code)) {
        // Keys that are not characters go down and up as the device says.
        if (const auto place = d->keymap->find(keysym)) {
            sendKey(*d, place->keycode, down);
        }
        finish(*d);
        return;
    }
    if (!down) {
        if (const auto it = shortcutKeys_.find(code); it != shortcutKeys_.end()) {
            sendKey(*d, it->second, false);
            shortcutKeys_.erase(it);
            finish(*d);
        }
        return;
    }
    // With a shortcut modifier held the key itself goes down, whatever level
    // the character is on, so that Ctrl+C reaches the program as Control and c.
    const bool shortcut = xkb_state_mod_name_is_active(d->state.get(), XKB_MOD_NAME_CTRL,
                                                       XKB_STATE_MODS_DEPRESSED) > 0 ||
                          xkb_state_mod_name_is_active(d->state.get(), XKB_MOD_NAME_ALT,
                                                       XKB_STATE_MODS_DEPRESSED) > 0 ||
                          xkb_state_mod_name_is_active(d->state.get(), XKB_MOD_NAME_LOGO,
                                                       XKB_STATE_MODS_DEPRESSED) > 0;
    if (shortcut) {
        if (const auto place = d->keymap->find(keysym)) {
            sendKey(*d, place->keycode, true);
            shortcutKeys_[code] = place->keycode;
            finish(*d);
            return;
        }
    }
    typeCharacter(*d, keysym);
    finish(*d);
}

void WlrootsInput::typeCharacter(Devices& d, uint32_t keysym) {
    const auto place = d.keymap->find(keysym);
    const bool shift = d.shiftHeld();
    const bool locked = d.capsLocked();
    if (place && place->level == 0 && !shift && !locked) {
        tap(d, place->keycode);
        return;
    }
    if (place && place->level == 1 && !locked) {
        const auto shiftKey = shift ? std::nullopt : d.keymap->find(XK_Shift_L);
        if (shift || shiftKey) {
            if (shiftKey) {
                sendKey(d, shiftKey->keycode, true);
            }
            tap(d, place->keycode);
            if (shiftKey) {
                sendKey(d, shiftKey->keycode, false);
            }
            return;
        }
    }
    // Not on the layout at a level we can reach: the spare key carries it
    // on every level, so held Shift or Caps Lock change nothing.
    if (d.keymap->spareKeycode() == 0) {
        return;
    }
    if (d.spareKeysym != keysym) {
        if (!d.uploadKeymap(d.keymap->withSpare(keysym))) {
            return;
        }
        d.spareKeysym = keysym;
    }
    tap(d, d.keymap->spareKeycode());
}

void WlrootsInput::pen(int32_t x, int32_t y, int32_t phase, double, int32_t, int32_t, bool,
                       int32_t width, int32_t height) {
    pointer(x, y, pen_.buttons(phase, previousButtons_), width, height);
}

}  // namespace qvhc
