#pragma once

#include "app/util/clock.h"

namespace qv {

// A refilling allowance of connection attempts.
class TokenBucket {
public:
    TokenBucket(double capacity, double ratePerSecond, Clock::TimePoint now)
        : capacity_(capacity), rate_(ratePerSecond), tokens_(capacity), lastRefill_(now) {}

    bool take(Clock::TimePoint now);

    // True when a bucket left alone since its last refill would be full again,
    // so forgetting it changes nothing.
    bool wouldBeFull(Clock::TimePoint now) const;

private:
    static double secondsBetween(Clock::TimePoint from, Clock::TimePoint to);

    double capacity_;
    double rate_;
    double tokens_;
    Clock::TimePoint lastRefill_;
};

}  // namespace qv
