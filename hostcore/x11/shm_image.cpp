#include "x11/shm_image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#undef CursorShape

#include "x11/x11_connection.h"

namespace qvhc::x11 {

bool ShmImage::create(Display* d, Visual* visual, int depth, int32_t width, int32_t height) {
    release(true);
    if (!d || width <= 0 || height <= 0) {
        return false;
    }
    display_ = d;
    visual_ = visual;
    depth_ = depth;
    width_ = width;
    height_ = height;
    if (!createShared()) {
        // Whatever half of it was made goes; fetch() then reads plainly.
        release(true);
        display_ = d;
        visual_ = visual;
        depth_ = depth;
        width_ = width;
        height_ = height;
    }
    return true;
}

bool ShmImage::createShared() {
    if (!XShmQueryExtension(display_)) {
        return false;
    }
    shm_ = XShmCreateImage(display_, visual_, unsigned(depth_), ZPixmap, nullptr, &info_,
                           unsigned(width_), unsigned(height_));
    if (!shm_ || shm_->bits_per_pixel != 32) {
        return false;
    }
    // Readable and writable by this user only: the segment holds the screen.
    info_.shmid =
        shmget(IPC_PRIVATE, size_t(shm_->bytes_per_line) * size_t(shm_->height), IPC_CREAT | 0600);
    if (info_.shmid < 0) {
        return false;
    }
    info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    // Marked for removal at once: it disappears when both sides detach, even
    // if this process dies.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (info_.shmaddr == reinterpret_cast<char*>(-1)) {
        info_.shmaddr = nullptr;
        return false;
    }
    shm_->data = info_.shmaddr;
    info_.readOnly = False;
    ErrorTrap trap(display_);
    XShmAttach(display_, &info_);
    // A server on another machine cannot attach our memory and says so
    // asynchronously.
    attached_ = !trap.failed();
    return attached_;
}

void ShmImage::release(bool serverAlive) {
    if (attached_ && serverAlive && display_) {
        XShmDetach(display_, &info_);
        XSync(display_, False);
    }
    attached_ = false;
    if (shm_) {
        // The pixel memory belongs to the segment, not to the image.
        shm_->data = nullptr;
        XDestroyImage(shm_);
        shm_ = nullptr;
    }
    if (info_.shmaddr) {
        shmdt(info_.shmaddr);
    }
    info_ = XShmSegmentInfo{};
    if (plain_) {
        XDestroyImage(plain_);
        plain_ = nullptr;
    }
    display_ = nullptr;
    width_ = height_ = 0;
}

bool ShmImage::fetch(Drawable source, int32_t x, int32_t y, int32_t top, int32_t bottom) {
    if (!display_) {
        return false;
    }
    if (shm_) {
        if (top <= 0 && bottom >= height_) {
            return XShmGetImage(display_, source, shm_, x, y, AllPlanes) != 0;
        }
        // Only the rows asked for, straight into their place in the kept
        // picture: an image header over that part of the same segment.
        XImage* band = XShmCreateImage(display_, visual_, unsigned(depth_), ZPixmap,
                                       info_.shmaddr + size_t(top) * size_t(shm_->bytes_per_line),
                                       &info_, unsigned(width_), unsigned(bottom - top));
        if (!band) {
            return false;
        }
        const bool ok = band->bytes_per_line == shm_->bytes_per_line &&
                        XShmGetImage(display_, source, band, x, y + top, AllPlanes) != 0;
        band->data = nullptr;
        XDestroyImage(band);
        return ok;
    }
    if (plain_) {
        XDestroyImage(plain_);
    }
    plain_ =
        XGetImage(display_, source, x, y, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
    return plain_ && plain_->bits_per_pixel == 32;
}

const uint8_t* ShmImage::pixels() const {
    const XImage* image = shm_ ? shm_ : plain_;
    return image ? reinterpret_cast<const uint8_t*>(image->data) : nullptr;
}

int32_t ShmImage::stride() const {
    const XImage* image = shm_ ? shm_ : plain_;
    return image ? image->bytes_per_line : 0;
}

}  // namespace qvhc::x11
