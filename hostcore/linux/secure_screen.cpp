#include "linux/secure_screen.h"

#include "linux/secure_pipe_client.h"
#include "linux/service_settings.h"
#include "linux/session_lock.h"

namespace qvhc {

SecureScreen::SecureScreen(Probe probe, MsClock clock) : probe_(std::move(probe)), clock_(std::move(clock)) {}

SecureScreen SecureScreen::ofThisSession() {
    return SecureScreen(sessionLockedOverKeptConnection, SecurePipeClient::steadyMs);
}

bool SecureScreen::shown() {
    const int64_t now = clock_();
    if (!known_ || now - askedMs_ >= kMaxAgeMs) {
        shown_ = probe_();
        askedMs_ = now;
        known_ = true;
    }
    return shown_;
}

ElevatedForeground::ElevatedForeground(std::string settingsFile, MsClock clock)
    : settingsFile_(std::move(settingsFile)), clock_(std::move(clock)) {}

bool ElevatedForeground::inFront() {
    const int64_t now = clock_();
    // Administrator control is off on most machines: then no window is
    // looked up at all, and the setting is read at most every 500 ms.
    if (!adminControlKnown_ || now - adminControlReadMs_ >= kMaxAgeMs) {
        adminControl_ = ServiceSettings(settingsFile_).read(ServiceSettings::kAdminControl) == "1";
        adminControlReadMs_ = now;
        adminControlKnown_ = true;
    }
    if (!adminControl_) {
        return false;
    }
    const ForegroundWindow::WindowId window = foreground_.active();
    if (checked_ && window == window_ && now - checkedMs_ < kMaxAgeMs) {
        return elevated_;
    }
    window_ = window;
    checkedMs_ = now;
    checked_ = true;
    elevated_ = foreground_.ownedByRoot(window);
    return elevated_;
}

}  // namespace qvhc
