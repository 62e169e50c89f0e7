#include "portal/pipewire_capture.h"

#include <chrono>
#include <cstdio>

#include "capture_geometry.h"
#include "clock.h"
#include "portal/frame_diff.h"

namespace qvhc {

PipeWireCapture::~PipeWireCapture() {
    release();
}

void PipeWireCapture::release() {
    stream_.reset();
    std::lock_guard lock(mailbox_.mutex);
    mailbox_.freshPicture = false;
    mailbox_.freshCursor = false;
    mailbox_.failed = false;
}

std::vector<DisplayInfo> PipeWireCapture::displays(PortalSession& session) {
    std::vector<DisplayInfo> displays;
    for (const PortalStream& s : session.streams()) {
        displays.push_back(s.area);
    }
    return displays;
}

bool PipeWireCapture::open() {
    release();
    std::string why;
    if (session_.ensureStarted(&why) != PortalSession::Outcome::Started) {
        std::fprintf(stderr, "Screen capture through the desktop portal failed: %s\n", why.c_str());
        return false;
    }
    const std::vector<PortalStream> streams = session_.streams();
    // A display the portal did not grant gets the first one it did.
    PortalStream chosen = streams.front();
    for (const PortalStream& s : streams) {
        if (s.area.id == requestedId_) {
            chosen = s;
        }
    }
    UniqueFd remote = session_.openPipeWireRemote();
    if (!remote.valid()) {
        std::fprintf(stderr, "Screen capture: the desktop portal gave no PipeWire connection\n");
        return false;
    }
    stream_ = std::make_unique<PipeWireStream>();
    if (!stream_->start(std::move(remote), chosen.node, &mailbox_, &why)) {
        std::fprintf(stderr, "Screen capture: %s\n", why.c_str());
        stream_.reset();
        return false;
    }
    // The picture's size is known once the first one came.
    std::unique_lock lock(mailbox_.mutex);
    if (!mailbox_.changed.wait_for(lock, std::chrono::milliseconds(kFirstPictureWaitMs),
                                   [&] { return mailbox_.freshPicture || mailbox_.failed; }) ||
        mailbox_.failed) {
        lock.unlock();
        std::fprintf(stderr, "Screen capture: the screen's stream sent no picture\n");
        release();
        // A granted stream always starts with a picture: its session is dead.
        session_.abandon();
        return false;
    }
    area_ = chosen.area;
    area_.width = mailbox_.width;
    area_.height = mailbox_.height;
    lock.unlock();
    needFullFrame_ = true;
    CaptureGeometry::set(area_);
    return true;
}

int32_t PipeWireCapture::acquire(int32_t timeoutMs, CapturedFrame* out) {
    if (!stream_ || !out) {
        return -1;
    }
    std::unique_lock lock(mailbox_.mutex);
    mailbox_.changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                              [&] { return mailbox_.freshPicture || mailbox_.failed; });
    if (mailbox_.failed) {
        // The desktop ended the stream (it closed the session, on lock or a
        // restart of its portal): the reopen that follows starts anew.
        lock.unlock();
        session_.abandon();
        return -1;
    }
    if (!mailbox_.freshPicture) {
        return 0;
    }
    mailbox_.freshPicture = false;
    // A new size (a mode change, a new crop) reopens the source.
    if (mailbox_.width != area_.width || mailbox_.height != area_.height) {
        return -1;
    }
    const int32_t stride = area_.width * 4;
    *out = CapturedFrame{};
    if (needFullFrame_) {
        kept_ = mailbox_.pixels;
        needFullFrame_ = false;
    } else if (!copyChangedRows(mailbox_.pixels.data(), kept_.data(), area_.width, area_.height,
                                stride, out)) {
        return 0;
    }
    out->pixels = kept_.data();
    out->width = area_.width;
    out->height = area_.height;
    out->stride = stride;
    out->captureTime = SystemClock::instance().nowUs();
    return 1;
}

bool PipeWireCapture::cursorShape(CursorShape* out) {
    std::lock_guard lock(mailbox_.mutex);
    if (!mailbox_.freshCursor || !out) {
        return false;
    }
    mailbox_.freshCursor = false;
    *out = mailbox_.cursor;
    return true;
}

bool PipeWireCapture::cursorPosition(int32_t* x, int32_t* y) {
    std::lock_guard lock(mailbox_.mutex);
    if (!stream_ || !mailbox_.cursorVisible) {
        return false;
    }
    *x = area_.x + mailbox_.cursorX;
    *y = area_.y + mailbox_.cursorY;
    return true;
}

}  // namespace qvhc
