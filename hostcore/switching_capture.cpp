#include "switching_capture.h"

#include <cstring>

#include "capture_geometry.h"
#include "clock.h"

namespace qvhc {

SwitchingCapture::SwitchingCapture(int32_t displayId, DesktopFactory desktop, SecureShown secureShown,
                                   SecurePipeClient client)
    : displayId_(displayId),
      makeDesktop_(std::move(desktop)),
      secureShown_(std::move(secureShown)),
      client_(std::move(client)) {}

bool SwitchingCapture::open() {
    secureSeen_ = secureShown_();
    if (secureSeen_ && openSecure()) {
        return true;
    }
    secure_ = false;
    client_.close();
    const bool created = !desktop_;
    if (created) {
        desktop_ = makeDesktop_(displayId_);
    }
    const bool opened = desktop_->open();
    if (created && opened && gpuWidth_ > 0 && gpuHeight_ > 0) {
        desktop_->enableGpuConvert(gpuWidth_, gpuHeight_);
    }
    return opened;
}

bool SwitchingCapture::openSecure() {
    PayloadWriter request;
    request.u32(static_cast<uint32_t>(displayId_));
    std::vector<uint8_t> reply;
    if (!client_.connect() || !client_.send(SecureMessageType::Open, request.bytes()) ||
        !client_.receive(SecureMessageType::Open, &reply)) {
        return false;
    }
    PayloadReader r(reply);
    const uint8_t ok = r.u8();
    const int32_t width = r.i32();
    const int32_t height = r.i32();
    DisplayInfo area;
    area.id = r.i32();
    area.x = r.i32();
    area.y = r.i32();
    area.width = r.i32();
    area.height = r.i32();
    if (r.isShort() || !ok || width <= 0 || height <= 0) {
        return false;
    }
    secure_ = true;
    secureWidth_ = width;
    secureHeight_ = height;
    secureCursorPending_ = false;
    CaptureGeometry::set(area);
    return true;
}

int32_t SwitchingCapture::width() {
    return secure_ ? secureWidth_ : desktop_ ? desktop_->width() : 0;
}

int32_t SwitchingCapture::height() {
    return secure_ ? secureHeight_ : desktop_ ? desktop_->height() : 0;
}

int32_t SwitchingCapture::acquire(int32_t timeoutMs, CapturedFrame* out) {
    if (secure_) {
        return fetchSecure(timeoutMs, out);
    }
    if (!desktop_) {
        return -1;
    }
    // The user's display keeps answering while a locker covers it or the
    // seat shows another server: seeing the lock screen come up counts as
    // losing the source, once, so that open() can move to the helper.
    const bool shown = secureShown_();
    if (shown && !secureSeen_) {
        secureSeen_ = true;
        return -1;
    }
    secureSeen_ = shown;
    return desktop_->acquire(timeoutMs, out);
}

int32_t SwitchingCapture::lostSecure() {
    client_.close();
    return -1;
}

int32_t SwitchingCapture::fetchSecure(int32_t timeoutMs, CapturedFrame* out) {
    PayloadWriter request;
    request.u32(static_cast<uint32_t>(timeoutMs < 0 ? 0 : timeoutMs));
    std::vector<uint8_t> reply;
    if (!client_.send(SecureMessageType::Fetch, request.bytes()) ||
        !client_.receive(SecureMessageType::Fetch, &reply, timeoutMs)) {
        return lostSecure();
    }
    PayloadReader r(reply);
    const int32_t status = r.i32();
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (status == 1) {
        width = r.i32();
        height = r.i32();
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
            return lostSecure();
        }
        pixels = r.take(std::size_t(width) * std::size_t(height) * 4);
    }
    const uint8_t cursorPresent = r.u8();
    if (r.isShort() || (status == 1 && !pixels)) {
        return lostSecure();  // a reply without the cursor byte is malformed too
    }
    if (cursorPresent) {
        CursorShape cursor;
        cursor.width = r.i32();
        cursor.height = r.i32();
        cursor.hotspotX = r.i32();
        cursor.hotspotY = r.i32();
        if (!r.isShort() && cursor.width > 0 && cursor.height > 0 && cursor.width <= 1024 &&
            cursor.height <= 1024) {
            const std::size_t size = std::size_t(cursor.width) * std::size_t(cursor.height) * 4;
            if (const uint8_t* shape = r.take(size)) {
                cursor.pixels.assign(shape, shape + size);
                secureCursor_ = std::move(cursor);
                secureCursorPending_ = true;
            }
        }
    }
    if (status != 1) {
        if (status < 0) {
            client_.close();
        }
        return status;
    }
    securePixels_.assign(pixels, pixels + std::size_t(width) * std::size_t(height) * 4);
    *out = CapturedFrame{};
    out->pixels = securePixels_.data();
    out->width = width;
    out->height = height;
    out->stride = width * 4;
    out->captureTime = SystemClock::instance().nowUs();
    return 1;
}

bool SwitchingCapture::cursorShape(CursorShape* out) {
    if (!secure_) {
        return desktop_ && desktop_->cursorShape(out);
    }
    if (!secureCursorPending_) {
        return false;
    }
    *out = secureCursor_;
    secureCursorPending_ = false;
    return true;
}

bool SwitchingCapture::cursorPosition(int32_t* x, int32_t* y) {
    // The lock screen's pointer is not reported.
    return !secure_ && desktop_ && desktop_->cursorPosition(x, y);
}

bool SwitchingCapture::enableGpuConvert(int32_t width, int32_t height) {
    gpuWidth_ = width;
    gpuHeight_ = height;
    return desktop_ && desktop_->enableGpuConvert(width, height);
}

}  // namespace qvhc
