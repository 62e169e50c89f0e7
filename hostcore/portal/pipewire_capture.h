#pragma once

#include <memory>
#include <vector>

#include "capture.h"
#include "portal/pipewire_stream.h"
#include "portal/portal_session.h"

namespace qvhc {

// Captures one screen the desktop portal granted, from its PipeWire stream.
// Opening starts the process's portal session if none runs (the desktop
// asks the user then); the stream ends when the capture does, so nothing is
// captured without a viewer, while the portal session stays for the next.
// The producer sends a picture whenever anything changed but does not say
// what: rows are compared with the previous picture, so an unchanged screen
// costs no conversion and a small change converts only its rows.
class PipeWireCapture : public Capture {
public:
    PipeWireCapture(PortalSession& session, int32_t displayId)
        : session_(session), requestedId_(displayId) {}
    ~PipeWireCapture() override;

    bool open() override;
    int32_t width() override { return area_.width; }
    int32_t height() override { return area_.height; }
    int32_t acquire(int32_t timeoutMs, CapturedFrame* out) override;
    bool cursorShape(CursorShape* out) override;
    bool cursorPosition(int32_t* x, int32_t* y) override;

    // The screens of the started portal session; empty before the first.
    static std::vector<DisplayInfo> displays(PortalSession& session);

    // How long open() waits for the first picture of a granted stream.
    static constexpr int kFirstPictureWaitMs = 5000;

private:
    void release();

    PortalSession& session_;
    int32_t requestedId_;
    DisplayInfo area_;
    StreamMailbox mailbox_;
    std::unique_ptr<PipeWireStream> stream_;
    std::vector<uint8_t> kept_;  // the picture the last acquire() handed out
    bool needFullFrame_ = true;
};

}  // namespace qvhc
