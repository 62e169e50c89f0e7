#include "app/connection/token_bucket.h"

#include <algorithm>

namespace qv {

double TokenBucket::secondsBetween(Clock::TimePoint from, Clock::TimePoint to) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
    return static_cast<double>(micros) / 1e6;
}

bool TokenBucket::take(Clock::TimePoint now) {
    tokens_ = std::clamp(tokens_ + secondsBetween(lastRefill_, now) * rate_, 0.0, capacity_);
    lastRefill_ = now;
    if (tokens_ < 1.0)
        return false;
    tokens_ -= 1.0;
    return true;
}

bool TokenBucket::wouldBeFull(Clock::TimePoint now) const {
    return secondsBetween(lastRefill_, now) * rate_ >= capacity_;
}

}  // namespace qv
