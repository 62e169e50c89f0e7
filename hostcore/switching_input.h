#pragma once

#include <memory>

#include "input.h"

namespace qvhc {

// The process's one injector, in front of the desktop's. Routing to the
// lock-screen service while its secure screen is in front joins this class
// together with that service; until then every call goes to the desktop.
class SwitchingInput : public Input {
public:
    explicit SwitchingInput(std::unique_ptr<Input> desktop) : desktop_(std::move(desktop)) {}

    void pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height) override {
        desktop_->pointer(x, y, buttons, width, height);
    }
    void scroll(int32_t dx, int32_t dy) override { desktop_->scroll(dx, dy); }
    void key(int32_t keyCode, bool down) override { desktop_->key(keyCode, down); }
    void pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX, int32_t tiltY,
             bool eraser, int32_t width, int32_t height) override {
        desktop_->pen(x, y, phase, pressure, tiltX, tiltY, eraser, width, height);
    }
    bool touch(const TouchContact* contacts, int32_t count, int32_t width,
               int32_t height) override {
        return desktop_->touch(contacts, count, width, height);
    }
    bool touchAvailable() override { return desktop_->touchAvailable(); }

private:
    std::unique_ptr<Input> desktop_;
};

}  // namespace qvhc
