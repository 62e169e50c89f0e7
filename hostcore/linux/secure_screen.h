#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "x11/foreground_window.h"

namespace qvhc {

// Whether the lock screen or a sign-in screen is what the display shows: the
// Linux reading of the secure desktop, on which the user's own X connection
// must not be trusted to show or drive anything. Asking logind costs a bus
// round trip, so an answer is kept for a short while.
class SecureScreen {
public:
    using Probe = std::function<bool()>;
    using MsClock = std::function<int64_t()>;  // milliseconds, never stepping back

    static constexpr int64_t kMaxAgeMs = 250;

    explicit SecureScreen(Probe probe, MsClock clock);
    // The session lock over the process's kept logind connection, on the
    // steady clock.
    static SecureScreen ofThisSession();

    bool shown();

private:
    Probe probe_;
    MsClock clock_;
    bool known_ = false;
    bool shown_ = false;
    int64_t askedMs_ = 0;
};

// Whether input should go through the lock-screen helper because a root
// program is in front and the administrator allowed driving it
// ("AdminControl" exactly 1). Kept for 500 ms while the same window is in
// front.
class ElevatedForeground {
public:
    using MsClock = SecureScreen::MsClock;

    static constexpr int64_t kMaxAgeMs = 500;

    ElevatedForeground(std::string settingsFile, MsClock clock);

    bool inFront();

private:
    std::string settingsFile_;
    MsClock clock_;
    bool adminControlKnown_ = false;
    bool adminControl_ = false;
    int64_t adminControlReadMs_ = 0;
    ForegroundWindow foreground_;
    ForegroundWindow::WindowId window_ = 0;
    int64_t checkedMs_ = 0;
    bool checked_ = false;
    bool elevated_ = false;
};

}  // namespace qvhc
