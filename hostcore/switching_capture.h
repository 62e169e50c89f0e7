#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capture.h"
#include "linux/secure_pipe_client.h"

namespace qvhc {

// The display source of a session: the user's own display capture, or, while
// the lock screen or a sign-in screen is in front, frames fetched from the
// lock-screen helper, which captures that screen as root. The side is chosen
// only in open(); the session's recovery (a lost source, a wait, open again)
// is what switches it.
class SwitchingCapture : public Capture {
public:
    using DesktopFactory = std::function<std::unique_ptr<Capture>(int32_t displayId)>;
    using SecureShown = std::function<bool()>;

    SwitchingCapture(int32_t displayId, DesktopFactory desktop, SecureShown secureShown,
                     SecurePipeClient client = SecurePipeClient());

    bool open() override;
    int32_t width() override;
    int32_t height() override;
    int32_t acquire(int32_t timeoutMs, CapturedFrame* out) override;
    bool cursorShape(CursorShape* out) override;
    bool cursorPosition(int32_t* x, int32_t* y) override;
    bool isClosed() override { return false; }
    bool enableGpuConvert(int32_t width, int32_t height) override;

    bool secure() const { return secure_; }

private:
    bool openSecure();
    int32_t fetchSecure(int32_t timeoutMs, CapturedFrame* out);
    int32_t lostSecure();

    int32_t displayId_;
    DesktopFactory makeDesktop_;
    SecureShown secureShown_;
    SecurePipeClient client_;
    std::unique_ptr<Capture> desktop_;
    int32_t gpuWidth_ = 0;
    int32_t gpuHeight_ = 0;
    bool secure_ = false;
    // The desktop side saw no lock screen at its last look: when one comes
    // up, the source reports itself lost once so that open() can switch.
    bool secureSeen_ = false;
    int32_t secureWidth_ = 0;
    int32_t secureHeight_ = 0;
    std::vector<uint8_t> securePixels_;
    CursorShape secureCursor_;
    bool secureCursorPending_ = false;
};

}  // namespace qvhc
