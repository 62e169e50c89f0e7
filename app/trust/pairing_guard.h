#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "app/util/clock.h"

namespace qv {

// Throttles pairing: a short cool-down per address after a refused prompt, and
// a pause for everyone after repeated failed proofs, so nobody can grind
// through codes or flood the user with prompts.
class PairingGuard {
public:
    static constexpr std::chrono::seconds kFailureWindow{600};
    static constexpr std::chrono::seconds kPauseLength{600};
    static constexpr std::size_t kFailuresBeforePause = 3;
    static constexpr std::chrono::seconds kCooldown{15};

    explicit PairingGuard(const Clock& clock) : clock_(clock) {}

    bool paused() const;
    std::optional<Clock::TimePoint> pausedUntil() const { return pausedUntil_; }
    bool coolingDown(const QString& addressKey) const;

    // Returns true when this failure started a pause.
    bool recordFailure();
    void startCooldown(const QString& addressKey);

private:
    const Clock& clock_;
    std::vector<Clock::TimePoint> failures_;
    std::optional<Clock::TimePoint> pausedUntil_;
    std::map<QString, Clock::TimePoint> cooldowns_;
};

}  // namespace qv
