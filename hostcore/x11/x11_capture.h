#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
// X.h names a query class CursorShape; the capture interface uses the name
// for its cursor image type.
#undef CursorShape

#include <memory>
#include <vector>

#include "capture.h"
#include "x11/damage_area.h"
#include "x11/shm_image.h"
#include "x11/x11_connection.h"

namespace qvhc {

// Captures one RandR monitor of the X screen: MIT-SHM when the server offers
// it (plain XGetImage otherwise), XDamage so that an unchanged screen costs
// nothing, XFixes for the cursor image. A lost server or a mode change makes
// acquire() fail until open() succeeds again.
class X11Capture : public Capture {
public:
    explicit X11Capture(int32_t displayId) : requestedId_(displayId) {}
    ~X11Capture() override;

    bool open() override;
    int32_t width() override { return monitor_.info.width; }
    int32_t height() override { return monitor_.info.height; }
    int32_t acquire(int32_t timeoutMs, CapturedFrame* out) override;
    bool cursorShape(CursorShape* out) override;
    bool cursorPosition(int32_t* x, int32_t* y) override;

    // The displays of the X server named by DISPLAY; empty when none answers.
    static std::vector<DisplayInfo> displays();

    bool usesShm() const { return image_.shared(); }

private:
    void release();
    // Reads queued events; false when the source must be reopened.
    bool drainEvents();
    bool grab(int32_t top, int32_t bottom);

    int32_t requestedId_;
    std::unique_ptr<x11::Connection> connection_;
    x11::Monitor monitor_;
    int32_t primaryRootX_ = 0;
    int32_t primaryRootY_ = 0;
    x11::ShmImage image_;
    int damageEventBase_ = 0;
    Damage damage_ = 0;
    int fixesEventBase_ = 0;
    bool haveFixes_ = false;
    int randrEventBase_ = 0;
    bool haveRandr_ = false;
    bool needFullFrame_ = true;
    // What was damaged on the monitor since the last grab, as one bounding
    // rectangle [left, right) x [top, bottom); empty when top >= bottom.
    DamageArea damageArea_;
    bool modeChanged_ = false;
    bool shapePending_ = false;
};

}  // namespace qvhc
