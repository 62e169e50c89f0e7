#include "wlroots/screencopy_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture_geometry.h"
#include "clock.h"

namespace qvhc {

namespace {

// The 32-bit formats a compositor's shared memory carries: BGRA in memory
// as they are, or with red and blue swapped.
bool isBgraInMemory(uint32_t format) {
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888;
}
bool isRgbaInMemory(uint32_t format) {
    return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

}  // namespace

// The frame's events, as the listener the generated code expects.
struct ScreencopyEvents {
    static ScreencopyCapture::Pending& of(void* data) {
        return static_cast<ScreencopyCapture*>(data)->pending_;
    }
    static constexpr zwlr_screencopy_frame_v1_listener kListener = {
        .buffer =
            [](void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width,
               uint32_t height, uint32_t stride) {
                auto& p = of(data);
                // The first shared-memory layout is the one copied into.
                if (!p.described && (isBgraInMemory(format) || isRgbaInMemory(format))) {
                    p.format = format;
                    p.width = int32_t(std::min<uint32_t>(width, 16384));
                    p.height = int32_t(std::min<uint32_t>(height, 16384));
                    p.stride = int32_t(std::min<uint32_t>(stride, 65536 * 4));
                }
                auto* self = static_cast<ScreencopyCapture*>(data);
                if (self->managerVersion_ < 3 && p.width > 0) {
                    p.described = true;
                    self->copyWhenDescribed();
                }
            },
        .flags =
            [](void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
                of(data).yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
            },
        .ready = [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t,
                    uint32_t) { of(data).ready = true; },
        .failed = [](void* data, zwlr_screencopy_frame_v1*) { of(data).failed = true; },
        .damage =
            [](void* data, zwlr_screencopy_frame_v1*, uint32_t x, uint32_t y, uint32_t width,
               uint32_t height) {
                auto& p = of(data);
                const int32_t left = int32_t(std::min<uint32_t>(x, 16384));
                const int32_t top = int32_t(std::min<uint32_t>(y, 16384));
                const int32_t right = int32_t(std::min<uint64_t>(uint64_t(x) + width, 16384));
                const int32_t bottom = int32_t(std::min<uint64_t>(uint64_t(y) + height, 16384));
                if (right <= left || bottom <= top) {
                    return;
                }
                if (p.right <= p.left) {
                    p.left = left;
                    p.top = top;
                    p.right = right;
                    p.bottom = bottom;
                    return;
                }
                p.left = std::min(p.left, left);
                p.top = std::min(p.top, top);
                p.right = std::max(p.right, right);
                p.bottom = std::max(p.bottom, bottom);
            },
        .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
        .buffer_done =
            [](void* data, zwlr_screencopy_frame_v1*) {
                auto* self = static_cast<ScreencopyCapture*>(data);
                if (self->pending_.width > 0) {
                    self->pending_.described = true;
                    self->copyWhenDescribed();
                } else {
                    // Only buffers we cannot read (DMA-BUF, other layouts).
                    self->pending_.failed = true;
                }
            },
    };
};

ScreencopyCapture::~ScreencopyCapture() {
    release();
}

void ScreencopyCapture::release() {
    buffer_.reset();
    frame_.reset();
    manager_.reset();
    shm_.reset();
    outputs_.reset();
    client_.reset();
}

std::vector<DisplayInfo> ScreencopyCapture::displays() {
    std::unique_ptr<WaylandClient> client = WaylandClient::connect();
    if (!client) {
        return {};
    }
    return WaylandOutputs(*client).displays();
}

bool ScreencopyCapture::open() {
    release();
    closed_ = false;
    client_ = WaylandClient::connect();
    if (!client_) {
        std::fprintf(stderr, "Screen capture: no Wayland compositor answers\n");
        return false;
    }
    manager_.reset(static_cast<zwlr_screencopy_manager_v1*>(
        client_->bind(zwlr_screencopy_manager_v1_interface, 3, &managerVersion_)));
    shm_.reset(static_cast<wl_shm*>(client_->bind(wl_shm_interface, 1)));
    outputs_ = std::make_unique<WaylandOutputs>(*client_);
    const std::vector<DisplayInfo> displays = outputs_->displays();
    if (!manager_ || managerVersion_ < 2 || !shm_ || displays.empty()) {
        std::fprintf(stderr,
                     "Screen capture: the compositor offers no screen copy with damage, shared "
                     "memory or output\n");
        release();
        return false;
    }
    if (window_) {
        if (!placeWindow(displays)) {
            release();
            return false;
        }
    } else {
        // A display the compositor does not have gets the first one, as on X11.
        area_ = displays.front();
        for (const DisplayInfo& d : displays) {
            if (d.id == requestedId_) {
                area_ = d;
            }
        }
        output_ = area_;
    }
    if (!requestFrame() ||
        !client_->dispatchUntil([&] { return pending_.described || pending_.failed; },
                                kDescribeWaitMs) ||
        !pending_.described) {
        std::fprintf(stderr,
                     "Screen capture: the compositor did not describe the screen's "
                     "picture in a form we read\n");
        release();
        return false;
    }
    // The compositor copies the output's buffer as the panel shows it: a
    // turned output's picture stands the other way round.
    transform_ = outputs_->transform(output_.id);
    width_ = transform_ & 1 ? pending_.height : pending_.width;
    height_ = transform_ & 1 ? pending_.width : pending_.height;
    kept_.assign(size_t(width_) * size_t(height_) * 4, 0);
    needFullFrame_ = true;
    CaptureGeometry::set(area_);
    return true;
}

bool ScreencopyCapture::placeWindow(const std::vector<DisplayInfo>& displays) {
    const std::optional<DisplayInfo> window = window_();
    lastFollow_ = std::chrono::steady_clock::now();
    if (!window) {
        std::fprintf(stderr,
                     "Window capture: the compositor does not say where the window is, "
                     "or it is gone\n");
        closed_ = true;
        return false;
    }
    // The output under the window's centre; the part of the window on it.
    const int32_t cx = window->x + window->width / 2;
    const int32_t cy = window->y + window->height / 2;
    output_ = displays.front();
    for (const DisplayInfo& d : displays) {
        if (cx >= d.x && cy >= d.y && cx < d.x + d.width && cy < d.y + d.height) {
            output_ = d;
        }
    }
    const DisplayInfo part = partOnOutput(*window);
    if (part.width <= 0 || part.height <= 0) {
        std::fprintf(stderr, "Window capture: the window is on no screen\n");
        return false;
    }
    area_ = part;
    return true;
}

DisplayInfo ScreencopyCapture::partOnOutput(const DisplayInfo& window) const {
    const int32_t left = std::max(window.x, output_.x);
    const int32_t top = std::max(window.y, output_.y);
    const int32_t right = std::min(window.x + window.width, output_.x + output_.width);
    const int32_t bottom = std::min(window.y + window.height, output_.y + output_.height);
    return {output_.id, left, top, std::max(right - left, 0), std::max(bottom - top, 0), false};
}

bool ScreencopyCapture::windowMoved() {
    const auto now = std::chrono::steady_clock::now();
    if (!window_ || now - lastFollow_ < kFollowMs) {
        return false;
    }
    lastFollow_ = now;
    const std::optional<DisplayInfo> window = window_();
    if (!window) {
        closed_ = true;
        return true;
    }
    const DisplayInfo part = partOnOutput(*window);
    return part.x != area_.x || part.y != area_.y || part.width != area_.width ||
           part.height != area_.height;
}

bool ScreencopyCapture::requestFrame() {
    pending_ = Pending{};
    wl_output* output = outputs_->output(output_.id);
    frame_.reset(window_ ? zwlr_screencopy_manager_v1_capture_output_region(
                               manager_.get(), 1, output, area_.x - output_.x, area_.y - output_.y,
                               area_.width, area_.height)
                         : zwlr_screencopy_manager_v1_capture_output(manager_.get(), 1, output));
    if (!frame_) {
        return false;
    }
    zwlr_screencopy_frame_v1_add_listener(frame_.get(), &ScreencopyEvents::kListener, this);
    return client_->flush();
}

bool ScreencopyCapture::copyWhenDescribed() {
    const Pending& p = pending_;
    if (!buffer_ || !buffer_->fits(p.format, p.width, p.height, p.stride)) {
        buffer_ = ShmBuffer::create(shm_.get(), p.format, p.width, p.height, p.stride);
    }
    if (!buffer_) {
        pending_.failed = true;
        return false;
    }
    // Answered once the output changed since our previous copy.
    zwlr_screencopy_frame_v1_copy_with_damage(frame_.get(), buffer_->buffer());
    pending_.copying = true;
    return true;
}

int32_t ScreencopyCapture::acquire(int32_t timeoutMs, CapturedFrame* out) {
    if (!client_ || !out || windowMoved()) {
        return -1;
    }
    if (!client_->dispatchUntil([&] { return pending_.ready || pending_.failed; },
                                std::max(timeoutMs, 0))) {
        return -1;
    }
    if (pending_.failed) {
        return -1;
    }
    if (!pending_.ready) {
        return 0;
    }
    // A new mode reopens the source.
    if ((transform_ & 1 ? pending_.height : pending_.width) != width_ ||
        (transform_ & 1 ? pending_.width : pending_.height) != height_) {
        return -1;
    }
    *out = CapturedFrame{};
    takeChanged(out);
    out->pixels = kept_.data();
    out->width = width_;
    out->height = height_;
    out->stride = width_ * 4;
    out->captureTime = SystemClock::instance().nowUs();
    // The next copy is asked for at once, so the compositor answers the
    // next change while this picture is encoded.
    if (!requestFrame()) {
        return -1;
    }
    return 1;
}

void ScreencopyCapture::takeTurned(CapturedFrame* out) {
    const Pending& p = pending_;
    const bool swap = isRgbaInMemory(p.format);
    const uint8_t* source = buffer_->data();
    const int32_t w = width_;
    const int32_t h = height_;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* to = kept_.data() + size_t(y) * size_t(w) * 4;
        for (int32_t x = 0; x < w; ++x, to += 4) {
            // The buffer pixel that shows picture pixel (x, y).
            const int32_t mx = transform_ & 4 ? w - 1 - x : x;
            int32_t bx = mx;
            int32_t by = y;
            switch (transform_ & 3) {
                case 1:
                    bx = y;
                    by = w - 1 - mx;
                    break;
                case 2:
                    bx = w - 1 - mx;
                    by = h - 1 - y;
                    break;
                case 3:
                    bx = h - 1 - y;
                    by = mx;
                    break;
                default:
                    break;
            }
            if (p.yInverted) {
                by = p.height - 1 - by;
            }
            const uint8_t* in = source + size_t(by) * size_t(p.stride) + size_t(bx) * 4;
            to[0] = in[swap ? 2 : 0];
            to[1] = in[1];
            to[2] = in[swap ? 0 : 2];
            to[3] = in[3];
        }
    }
    // Damage comes in the buffer's terms: the whole picture counts as new.
    out->changedTop = 0;
    out->changedBottom = -1;
    needFullFrame_ = false;
}

void ScreencopyCapture::takeChanged(CapturedFrame* out) {
    const Pending& p = pending_;
    if (transform_ != WL_OUTPUT_TRANSFORM_NORMAL) {
        takeTurned(out);
        return;
    }
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = width_;
    int32_t bottom = height_;
    const bool damaged = p.right > p.left && p.bottom > p.top;
    if (!needFullFrame_ && damaged) {
        left = std::min(p.left, width_);
        right = std::min(p.right, width_);
        top = std::min(p.top, height_);
        bottom = std::min(p.bottom, height_);
        if (p.yInverted) {
            // Damage is given in the buffer's rows, which run bottom up.
            top = height_ - std::min(p.bottom, height_);
            bottom = height_ - std::min(p.top, height_);
        }
    }
    const bool swap = isRgbaInMemory(p.format);
    const uint8_t* source = buffer_->data();
    for (int32_t row = top; row < bottom; ++row) {
        const int32_t from = p.yInverted ? height_ - 1 - row : row;
        const uint8_t* in = source + size_t(from) * size_t(p.stride) + size_t(left) * 4;
        uint8_t* to = kept_.data() + (size_t(row) * size_t(width_) + size_t(left)) * 4;
        const size_t bytes = size_t(right - left) * 4;
        if (!swap) {
            std::memcpy(to, in, bytes);
            continue;
        }
        for (size_t i = 0; i < bytes; i += 4) {
            to[i] = in[i + 2];
            to[i + 1] = in[i + 1];
            to[i + 2] = in[i];
            to[i + 3] = in[i + 3];
        }
    }
    if (needFullFrame_ || !damaged) {
        out->changedTop = 0;
        out->changedBottom = -1;
        needFullFrame_ = false;
        return;
    }
    out->changedLeft = left;
    out->changedTop = top;
    out->changedRight = right;
    out->changedBottom = bottom;
}

}  // namespace qvhc
