#pragma once

#include <chrono>
#include <functional>

#include "app/util/clock.h"

namespace qv {

// glibc keeps the memory freed after a burst of connection attempts in its
// per-thread arenas, so the host's footprint would stay at the burst's high
// water for good. Once a burst is over (enough attempts, then a quiet
// spell) that memory goes back to the system.
class BurstTrim {
public:
    static constexpr int kBurst = 64;
    static constexpr std::chrono::seconds kQuiet{2};

    explicit BurstTrim(const Clock& clock, std::function<void()> trim = releaseFreedMemory);

    void attempt();
    // Called with no handshake in flight. Trims when a burst has ended;
    // any quiet spell starts the count afresh.
    void check();
    // Attempts counted since the last quiet spell.
    bool counting() const { return attempts_ > 0; }

    static void releaseFreedMemory();

private:
    const Clock& clock_;
    std::function<void()> trim_;
    int attempts_ = 0;
    Clock::TimePoint lastAttempt_{};
};

}  // namespace qv
