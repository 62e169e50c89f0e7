#include "switching_input.h"

#include "capture_geometry.h"
#include "captured_window.h"

namespace qvhc {

namespace {

constexpr int32_t kButtons = kButtonLeft | kButtonMiddle | kButtonRight;

}  // namespace

SwitchingInput::SwitchingInput(std::unique_ptr<Input> desktop, Probes probes, SecurePipeClient client)
    : desktop_(std::move(desktop)), probes_(std::move(probes)), client_(std::move(client)) {}

bool SwitchingInput::routeSecure() {
    if (secureHeld_ && client_.connect()) {
        return true;
    }
    secureHeld_ = false;
    const bool secureShown = probes_.secureShown();
    if (desktopHeld_ && !secureShown) {
        return false;
    }
    if (secureShown || probes_.elevatedInFront()) {
        return client_.connect();
    }
    client_.close();
    return false;
}

void SwitchingInput::send(SecureMessageType type, PayloadWriter& payload) {
    if (sendTarget()) {
        client_.send(type, payload.bytes());
    }
}

bool SwitchingInput::sendTarget() {
    // On the lock screen the helper maps onto what it captures itself.
    PayloadWriter target;
    if (probes_.secureShown()) {
        target.i32(0), target.i32(0), target.i32(0), target.i32(0), target.u64(0);
    } else {
        const DisplayInfo area = CaptureGeometry::get();
        target.i32(area.x), target.i32(area.y), target.i32(area.width), target.i32(area.height);
        target.u64(static_cast<uint64_t>(CapturedWindow::get()));
    }
    return client_.send(SecureMessageType::Target, target.bytes());
}

void SwitchingInput::securePointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) {
    PayloadWriter payload;
    payload.i32(x), payload.i32(y), payload.i32(buttons), payload.i32(width), payload.i32(height);
    send(SecureMessageType::Pointer, payload);
    secureHeld_ = (buttons & kButtons) != 0;
}

void SwitchingInput::pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) {
    if (routeSecure()) {
        securePointer(x, y, buttons, width, height);
        return;
    }
    desktop_->pointer(x, y, buttons, width, height);
    desktopHeld_ = (buttons & kButtons) != 0;
}

void SwitchingInput::scroll(int32_t dx, int32_t dy) {
    if (routeSecure()) {
        PayloadWriter payload;
        payload.i32(dx), payload.i32(dy);
        send(SecureMessageType::Scroll, payload);
        return;
    }
    desktop_->scroll(dx, dy);
}

void SwitchingInput::key(int32_t keyCode, bool down) {
    if (routeSecure()) {
        PayloadWriter payload;
        payload.i32(keyCode), payload.u8(down ? 1 : 0);
        send(SecureMessageType::Key, payload);
        return;
    }
    desktop_->key(keyCode, down);
}

void SwitchingInput::pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX, int32_t tiltY,
                         bool eraser, int32_t width, int32_t height) {
    if (routeSecure()) {
        // The helper knows only a pointer: the pen's contact is its button.
        securePen_ = phase == 0 || (phase == 1 && securePen_);
        securePointer(x, y, securePen_ ? kButtonLeft : 0, width, height);
        return;
    }
    desktop_->pen(x, y, phase, pressure, tiltX, tiltY, eraser, width, height);
    desktopHeld_ = phase == 0 || phase == 1;
}

bool SwitchingInput::touch(const TouchContact* contacts, int32_t count, int32_t width, int32_t height) {
    if (routeSecure()) {
        if (contacts && count > 0) {
            const bool down = contacts[0].phase == 0 || contacts[0].phase == 1;
            securePointer(contacts[0].x, contacts[0].y, down ? kButtonLeft : 0, width, height);
        }
        return true;
    }
    const bool result = desktop_->touch(contacts, count, width, height);
    desktopHeld_ = contacts && count >= 1 && (contacts[0].phase == 0 || contacts[0].phase == 1);
    return result;
}

}  // namespace qvhc
