#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "app/util/clock.h"
#include "app/util/diagnostic_log.h"

namespace qv {

// Whether the PC is locked in a way a device can undo: the session is locked
// and the lock-screen service is there to type into the lock screen. The
// service's status is asked of the runner at most every 15 seconds; each
// change of the answer is written to the lock-screen log.
class LockState {
public:
    static constexpr std::chrono::seconds kStatusMaxAge{15};

    struct Sources {
        std::function<bool()> sessionLocked;
        // "ready", "outdated", "stopped", "missing" or "unavailable"; none
        // when the runner cannot say.
        std::function<std::optional<QString>()> serviceStatus;
    };

    LockState(Sources sources, const Clock& clock, DiagnosticLog& log);

    // Locked and unlockable.
    bool evaluate();
    DiagnosticLog& log() { return log_; }

private:
    void refreshStatus();

    Sources sources_;
    const Clock& clock_;
    DiagnosticLog& log_;
    std::optional<QString> status_;
    std::optional<Clock::TimePoint> statusTime_;
    std::optional<QString> lastLine_;
};

}  // namespace qv
