#include "service/helper_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "capture_geometry.h"
#include "captured_window.h"
#include "linux/service_settings.h"
#include "service/lock_screen_log.h"
#include "service/logind.h"

namespace qvsvc {

using qvhc::PayloadReader;
using qvhc::PayloadWriter;
using qvhc::SecureMessage;
using qvhc::SecureMessageType;

HelperConnection::HelperConnection(qvhc::UniqueFd fd, TrustedPeer peer,
                                   const HelperServices& services, std::shared_ptr<Logind> logind)
    : fd_(std::move(fd)), peer_(std::move(peer)), services_(services), logind_(std::move(logind)) {
    // Within a message, and for every reply, the client gets kMessageMs; a
    // client that stops reading or writing half-way is dropped.
    const timeval limit{kMessageMs / 1000, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

HelperConnection::~HelperConnection() {
    // Nothing may stay pressed on the lock screen after the client is gone.
    if (buttonsHeld_ && input_ && lastWidth_ > 0 && lastHeight_ > 0) {
        input_->pointer(lastX_, lastY_, 0, lastWidth_, lastHeight_);
    }
}

// A silent client keeps its thread and slot only for kIdleMs; it connects
// again when it next needs the helper.
bool HelperConnection::waitForRequest() {
    pollfd ready{fd_.get(), POLLIN, 0};
    int result = 0;
    do {
        result = ::poll(&ready, 1, kIdleMs);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

void HelperConnection::serve() {
    qvhc::CapturedWindow::set(0);
    SecureMessage message;
    while (waitForRequest() && qvhc::readSecureMessage(fd_.get(), qvhc::kSecureRequestLimit,
                                                       &message) == qvhc::SecureRead::Message) {
        if (!services_.peerCheck->stillTrusted(peer_, *logind_)) {
            services_.log->write("client no longer trusted: closing");
            return;
        }
        const auto session = logind_->session(services_.session);
        const auto locked = session ? session->lockedIfKnown() : std::nullopt;
        handle(message, !locked ? Screen::Unknown : *locked ? Screen::LockScreen : Screen::Desktop);
    }
}

void HelperConnection::handle(const SecureMessage& message, Screen screen) {
    const bool locked = screen == Screen::LockScreen;
    switch (static_cast<SecureMessageType>(message.type)) {
    case SecureMessageType::Open:
        open(message, locked);
        break;
    case SecureMessageType::Fetch:
        fetch(message, locked);
        break;
    case SecureMessageType::Pointer:
    case SecureMessageType::Scroll:
    case SecureMessageType::Key:
        input(message, screen);
        break;
    case SecureMessageType::Unlock:
        unlock(const_cast<SecureMessage&>(message));
        break;
    case SecureMessageType::Target:
        target(message);
        break;
    default:
        break;  // unknown types get no reply
    }
}

bool HelperConnection::adminControl() const {
    return qvhc::ServiceSettings(services_.settingsFile).read(qvhc::ServiceSettings::kAdminControl) == "1";
}

qvhc::Input& HelperConnection::injector() {
    if (!input_) {
        input_ = services_.makeInput();
    }
    return *input_;
}

// Frames only while the session's lock screen (or greeter) is what the
// display shows: the unlocked desktop is the client's own to capture.
void HelperConnection::open(const SecureMessage& message, bool locked) {
    PayloadReader request(message.payload);
    const auto displayId = static_cast<int32_t>(request.u32());
    capture_.reset();
    if (locked) {
        capture_ = services_.makeCapture(displayId);
        if (!capture_->open()) {
            capture_.reset();
        }
    }
    const qvhc::DisplayInfo area = qvhc::CaptureGeometry::get();
    PayloadWriter reply;
    reply.u8(capture_ ? 1 : 0);
    reply.i32(capture_ ? capture_->width() : 0);
    reply.i32(capture_ ? capture_->height() : 0);
    reply.i32(area.id);
    reply.i32(area.x);
    reply.i32(area.y);
    reply.i32(area.width);
    reply.i32(area.height);
    qvhc::writeSecureMessage(fd_.get(), message.type, reply.bytes());
}

void HelperConnection::fetch(const SecureMessage& message, bool locked) {
    PayloadReader request(message.payload);
    const auto timeoutMs = static_cast<int32_t>(std::min<uint32_t>(request.u32(), 10000));
    qvhc::CapturedFrame frame;
    int32_t status = -1;
    if (capture_ && locked) {
        status = capture_->acquire(timeoutMs, &frame);
        if (status < 0) {
            capture_.reset();
        }
    } else {
        capture_.reset();
    }
    PayloadWriter reply;
    reply.i32(status);
    if (status == 1) {
        reply.i32(frame.width);
        reply.i32(frame.height);
        for (int32_t row = 0; row < frame.height; ++row) {
            reply.raw(frame.pixels + std::size_t(row) * std::size_t(frame.stride), std::size_t(frame.width) * 4);
        }
    }
    qvhc::CursorShape cursor;
    if (capture_ && capture_->cursorShape(&cursor)) {
        reply.u8(1);
        reply.i32(cursor.width);
        reply.i32(cursor.height);
        reply.i32(cursor.hotspotX);
        reply.i32(cursor.hotspotY);
        reply.raw(cursor.pixels.data(), cursor.pixels.size());
    } else {
        reply.u8(0);
    }
    qvhc::writeSecureMessage(fd_.get(), message.type, reply.bytes());
}

void HelperConnection::input(const SecureMessage& message, Screen screen) {
    const auto type = static_cast<SecureMessageType>(message.type);
    // On the lock screen input is what unlocking needs. On the unlocked
    // desktop only a root program in front (with administrator control on)
    // or a drag that began on one may be driven from here. A screen that
    // cannot be placed takes nothing.
    const bool allowed =
        screen == Screen::LockScreen ? true
        : screen == Screen::Unknown
            ? false
            : !peer_.otherSession && ((type == SecureMessageType::Pointer && buttonsHeld_) ||
                                      (adminControl() && foreground_.activeOwnedByRoot()));
    if (!allowed) {
        return;
    }
    PayloadReader request(message.payload);
    switch (type) {
    case SecureMessageType::Pointer: {
        const auto x = static_cast<int32_t>(request.u32());
        const auto y = static_cast<int32_t>(request.u32());
        const auto buttons = static_cast<int32_t>(request.u32());
        const auto width = static_cast<int32_t>(request.u32());
        const auto height = static_cast<int32_t>(request.u32());
        if (request.isShort() || width <= 0 || height <= 0) {
            return;
        }
        injector().pointer(x, y, buttons, width, height);
        buttonsHeld_ = (buttons & 7) != 0;
        lastX_ = x, lastY_ = y, lastWidth_ = width, lastHeight_ = height;
        break;
    }
    case SecureMessageType::Scroll: {
        const int32_t dx = request.i32();
        const int32_t dy = request.i32();
        if (!request.isShort()) {
            injector().scroll(dx, dy);
        }
        break;
    }
    default: {
        const auto code = static_cast<int32_t>(request.u32());
        const uint8_t down = request.u8();
        if (!request.isShort()) {
            injector().key(code, down != 0);
        }
        break;
    }
    }
}

void HelperConnection::unlock(SecureMessage& message) {
    UnlockFlow(services_.session, *logind_, injector(), *services_.log, services_.passwordCheck,
               services_.sleep, *services_.throttle)
        .run(message.payload, peer_);
    explicit_bzero(message.payload.data(), message.payload.size());
}

void HelperConnection::target(const SecureMessage& message) {
    PayloadReader request(message.payload);
    const int32_t x = request.i32();
    const int32_t y = request.i32();
    const int32_t width = request.i32();
    const int32_t height = request.i32();
    const uint64_t window = request.u64();
    if (request.isShort()) {
        return;
    }
    if (width > 0 && height > 0) {
        qvhc::CaptureGeometry::set({-1, x, y, width, height, false});
    }
    qvhc::CapturedWindow::set(static_cast<int64_t>(window));
}

}  // namespace qvsvc
