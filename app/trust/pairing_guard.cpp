/*
 * Keeps its limits as points in time compared with the clock on each query, so pauses and
 * cool-downs end without a timer.
 */
#include "app/trust/pairing_guard.h"

#include <algorithm>

namespace qv {

bool PairingGuard::paused() const {
    return pausedUntil_ && clock_.now() < *pausedUntil_;
}

bool PairingGuard::coolingDown(const QString& addressKey) const {
    auto it = cooldowns_.find(addressKey);
    return it != cooldowns_.end() && clock_.now() < it->second;
}

bool PairingGuard::recordFailure() {
    const Clock::TimePoint now = clock_.now();
    // Failures at 0, 300 and 601 s leave two after this, so no pause starts.
    std::erase_if(failures_, [&](Clock::TimePoint t) { return now - t > kFailureWindow; });
    failures_.push_back(now);
    if (failures_.size() < kFailuresBeforePause)
        return false;
    // Emptied so that the next pause again takes the full count of failures.
    failures_.clear();
    pausedUntil_ = now + kPauseLength;
    return true;
}

void PairingGuard::startCooldown(const QString& addressKey) {
    const Clock::TimePoint now = clock_.now();
    // Expired entries go here, or the map would keep old addresses.
    std::erase_if(cooldowns_, [&](const auto& entry) { return entry.second <= now; });
    cooldowns_[addressKey] = now + kCooldown;
}

}  // namespace qv
