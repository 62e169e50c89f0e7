#pragma once

#include <atomic>
#include <cstdint>

namespace qvhc {

// Wall-clock microseconds since 1970 and the ability to wait. The session's
// timed rules (pacing, idle keyframe, back-off) read time only through this,
// so a virtual clock can run them deterministically.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowUs() = 0;
    virtual void sleepUs(int64_t us) = 0;
};

class SystemClock : public Clock {
public:
    int64_t nowUs() override;
    void sleepUs(int64_t us) override;
    static SystemClock& instance();
};

// Microseconds of a clock that never steps back or jumps with the wall
// clock; for rates measured between calls. Sleeping is as SystemClock.
class SteadyClock : public Clock {
public:
    int64_t nowUs() override;
    void sleepUs(int64_t us) override;
    static SteadyClock& instance();
};

// Time that moves only when someone sleeps: a sleep returns at once with the
// clock advanced. Used with the synthetic source so that timing rules are
// exact and independent of the machine's load.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(int64_t startUs) : now_(startUs) {}
    // Every look at the clock costs a microsecond, as it does on a real
    // machine; otherwise a loop polling with a zero timeout would never see
    // time move.
    int64_t nowUs() override { return now_.fetch_add(1) + 1; }
    void sleepUs(int64_t us) override;

private:
    std::atomic<int64_t> now_;
};

}  // namespace qvhc
