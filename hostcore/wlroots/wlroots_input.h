#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "input.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "wlroots/virtual_keymap.h"
#include "wlroots/wayland_client.h"
#include "wlroots/wayland_outputs.h"

namespace qvhc {

QVHC_WAYLAND_DESTROY(zwlr_virtual_pointer_manager_v1, zwlr_virtual_pointer_manager_v1_destroy);
QVHC_WAYLAND_DESTROY(zwlr_virtual_pointer_v1, zwlr_virtual_pointer_v1_destroy);
QVHC_WAYLAND_DESTROY(zwp_virtual_keyboard_manager_v1, zwp_virtual_keyboard_manager_v1_destroy);
QVHC_WAYLAND_DESTROY(zwp_virtual_keyboard_v1, zwp_virtual_keyboard_v1_destroy);

// Injects a device's input into a wlroots compositor through a virtual
// pointer and a virtual keyboard of its own. The two devices are made once
// and kept: each new device changes the seat, and clients lose what arrives
// before they have taken it in, so the first press waits until the devices
// are kSettle old. Positions go to the captured area's place in the output
// layout; keys are keycodes of the session's layout (libxkbcommon's
// defaults, as the compositor's own keyboards), with the modifiers they
// press; a character without a key is typed on a spare key that the keymap
// carries while it is needed. A pen moves and clicks the pointer; there is
// no virtual touchscreen. A compositor that went away is connected to
// again on the next call. A watched window is brought to the front before
// a press reaches it.
class WlrootsInput : public Input {
public:
    WlrootsInput();
    ~WlrootsInput() override;

    void pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) override;
    void scroll(int32_t dx, int32_t dy) override;
    void key(int32_t keyCode, bool down) override;
    void pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX, int32_t tiltY,
             bool eraser, int32_t width, int32_t height) override;
    bool touch(const TouchContact*, int32_t, int32_t, int32_t) override { return false; }
    bool touchAvailable() override { return false; }

    static constexpr std::chrono::milliseconds kSettle{500};
    static constexpr std::chrono::milliseconds kRetry{1000};
    // Notches at most per direction and call, as on X11.
    static constexpr int32_t kMaxWheelClicks = 100;

private:
    struct Devices;
    // The devices, made when missing; nullptr when the compositor offers none.
    Devices* devices();
    void wheel(Devices& d, uint32_t axis, int64_t clicks);
    void sendKey(Devices& d, uint32_t keycode, bool down);
    void tap(Devices& d, uint32_t keycode);
    void typeCharacter(Devices& d, uint32_t keysym);
    void finish(Devices& d);

    std::unique_ptr<Devices> devices_;
    std::optional<std::chrono::steady_clock::time_point> failedAt_;
    int32_t previousButtons_ = 0;
    PenAsPointer pen_;
    WheelNotches notches_;
    // Character keys pressed with a shortcut modifier: what to release.
    std::map<int32_t, uint32_t> shortcutKeys_;
};

}  // namespace qvhc
