#pragma once

#include <functional>
#include <memory>

#include "input.h"
#include "linux/secure_pipe_client.h"

namespace qvhc {

// The process's one injector. Input goes to the user's display, except while
// the lock screen or a sign-in screen is in front, or a root program is in
// front with administrator control on: then it goes to the lock-screen
// helper, which injects as root. A press keeps the side it began on until
// every button is released.
class SwitchingInput : public Input {
public:
    struct Probes {
        std::function<bool()> secureShown;      // lock screen or sign-in screen in front
        std::function<bool()> elevatedInFront;  // a root program in front, driving it allowed
    };

    SwitchingInput(std::unique_ptr<Input> desktop, Probes probes,
                   SecurePipeClient client = SecurePipeClient());

    void pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) override;
    void scroll(int32_t dx, int32_t dy) override;
    void key(int32_t keyCode, bool down) override;
    void pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX, int32_t tiltY,
             bool eraser, int32_t width, int32_t height) override;
    bool touch(const TouchContact* contacts, int32_t count, int32_t width,
               int32_t height) override;
    bool touchAvailable() override { return desktop_->touchAvailable(); }

private:
    bool routeSecure();
    // Tells the helper what the user's side is capturing, before each input.
    bool sendTarget();
    void securePointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height);
    void send(SecureMessageType type, PayloadWriter& payload);

    std::unique_ptr<Input> desktop_;
    Probes probes_;
    SecurePipeClient client_;
    bool securePen_ = false;
    bool secureHeld_ = false;
    bool desktopHeld_ = false;
};

}  // namespace qvhc
