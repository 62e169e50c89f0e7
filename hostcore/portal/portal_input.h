#pragma once

#include <cstdint>
#include <map>

#include "input.h"
#include "portal/portal_session.h"

namespace qvhc {

// Injects a device's input through the desktop portal's remote-desktop
// session: the pointer at absolute positions on the captured screen's
// stream, buttons as evdev codes, the wheel in whole notches, keys as
// keysyms (the desktop types them with its own layout, characters that have
// no key included), touch where the user granted a touchscreen. A pen moves
// and clicks the pointer: the portal has no tablet device. Without a
// started session (no viewer yet) input has nowhere to go and is dropped.
class PortalInput : public Input {
public:
    explicit PortalInput(PortalSession& session) : session_(session) {}

    void pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) override;
    void scroll(int32_t dx, int32_t dy) override;
    void key(int32_t keyCode, bool down) override;
    void pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX, int32_t tiltY,
             bool eraser, int32_t width, int32_t height) override;
    bool touch(const TouchContact* contacts, int32_t count, int32_t width, int32_t height) override;
    bool touchAvailable() override { return session_.touchGranted(); }

    // Notches at most per direction and call, as on X11.
    static constexpr int32_t kMaxWheelClicks = 100;

private:
    struct StreamPoint {
        uint32_t node = 0;
        double x = 0;
        double y = 0;
    };
    // The stream under picture point (x, y) of the captured area, in that
    // stream's coordinates; false while nothing is captured.
    bool streamPoint(int32_t x, int32_t y, int32_t width, int32_t height, StreamPoint* out,
                     decltype(&centreMapped) mapping = centreMapped);
    void wheel(uint32_t axis, int64_t clicks);

    PortalSession& session_;
    int32_t previousButtons_ = 0;
    PenAsPointer pen_;
    WheelNotches notches_;
    std::map<int32_t, uint32_t> touchSlots_;  // contact id -> portal slot
};

}  // namespace qvhc
