#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
// X.h names a query class CursorShape; the capture interface uses the name
// for its cursor image type.
#undef CursorShape

#include <cstdint>

namespace qvhc::x11 {

// A 32-bit image that the server fills from a drawable: an MIT-SHM segment
// that only this user may read or write when the server shares memory with
// us, plain XGetImage otherwise (a server on another machine).
class ShmImage {
public:
    ShmImage() = default;
    ~ShmImage() { release(false); }
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;

    // An image of width x height for drawables of this visual and depth;
    // false (and nothing held) when no 32-bit image can be made.
    bool create(Display* d, Visual* visual, int depth, int32_t width, int32_t height);
    // Safe to call twice and after a failed create. With serverAlive the
    // server is told to let go of the segment first.
    void release(bool serverAlive);
    // Rows [top, bottom) of the image from the drawable's area whose corner
    // is at (x, y). Without shared memory every fetch is the whole image.
    bool fetch(Drawable source, int32_t x, int32_t y, int32_t top, int32_t bottom);

    bool shared() const { return shm_ != nullptr; }
    // The pixels of the last fetch; null before the first plain fetch.
    const uint8_t* pixels() const;
    int32_t stride() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    bool createShared();

    Display* display_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    XShmSegmentInfo info_{};
    bool attached_ = false;
    XImage* shm_ = nullptr;
    XImage* plain_ = nullptr;
};

}  // namespace qvhc::x11
