#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
// X.h names a query class CursorShape; the capture interface uses the name
// for its cursor image type.
#undef CursorShape

#include <memory>

#include "capture.h"
#include "x11/damage_area.h"
#include "x11/ewmh.h"
#include "x11/shm_image.h"
#include "x11/x11_connection.h"

namespace qvhc {

// Captures one top-level window, also where others cover it: the window is
// redirected with XComposite, so the server keeps its pixels in a pixmap of
// their own, which is read through MIT-SHM. XDamage tells when it changed;
// a resize or a new mapping gives the window a new pixmap, which is named
// again. The window's area on the screen goes into the CaptureGeometry, so
// that input and the cursor position map onto it.
//
// The window captured is the client window that the window list names, not
// the frame a reparenting window manager puts around it:
// - the client is what the user means: its content, without the manager's
//   title bar, whose buttons would otherwise be in the picture and under
//   the device's fingers (on X11 they belong to the manager, and nothing
//   tells where they are);
// - the client's id stays the same for its whole life, while a manager may
//   replace its frame (a restart, a theme change), and without a manager
//   there is no frame at all; the client's destruction is what "closed" is;
// - redirecting a window that is not a child of the root works as well: the
//   server draws it into its parent as before.
// So the picture is the client area, and a window's caption buttons are
// never in it: on X11 there is no caption area to guard in the picture.
// Client-side decorations (a toolkit drawing its own title bar inside the
// client) are part of the client and are captured like its content.
class X11WindowCapture : public Capture {
public:
    explicit X11WindowCapture(int64_t window);
    ~X11WindowCapture() override;

    bool open() override;
    int32_t width() override { return width_; }
    int32_t height() override { return height_; }
    int32_t acquire(int32_t timeoutMs, CapturedFrame* out) override;
    bool cursorPosition(int32_t* x, int32_t* y) override;
    bool isClosed() override { return closed_; }

    bool usesShm() const { return image_.shared(); }

private:
    void release();
    void releasePixmap();
    // Reads queued events; false when the connection is gone.
    bool drainEvents();
    // Names the window's current pixmap and sizes the image for it; false
    // when the window is not on the screen (or has gone: closed_).
    bool namePixmap();
    // Writes the window's area into the CaptureGeometry when it moved.
    void refreshGeometry();
    void noteBadWindow(int errorCode);

    Window window_;
    bool closed_ = false;
    std::unique_ptr<x11::Connection> connection_;
    std::unique_ptr<x11::Ewmh> ewmh_;
    bool redirected_ = false;
    Damage damage_ = 0;
    int damageEventBase_ = 0;
    Pixmap pixmap_ = 0;
    int32_t border_ = 0;
    // The content's size in the current pixmap, and the same rounded down to
    // even for width() and height().
    int32_t contentWidth_ = 0;
    int32_t contentHeight_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    x11::ShmImage image_;
    bool needName_ = true;
    // After a failed naming (window off the screen), when to try again.
    int64_t nextNameTry_ = 0;
    bool needFullFrame_ = true;
    // Redirecting gives the window a fresh pixmap that holds what the screen
    // showed of it, with the window's background where others covered it,
    // until the client repaints on the exposure: the first picture waits for
    // the drawing to calm down, until this time at most.
    int64_t firstPaintDeadline_ = 0;
    int64_t lastDamageUs_ = 0;
    // What was damaged since the last grab, [left, right) x [top, bottom).
    DamageArea damageArea_;
    bool geometryDirty_ = true;
    int64_t lastGeometryRefresh_ = 0;
    DisplayInfo lastArea_;
    // Root position of the primary display's corner: virtual-screen
    // coordinates count from there.
    int32_t primaryRootX_ = 0;
    int32_t primaryRootY_ = 0;
};

}  // namespace qvhc
