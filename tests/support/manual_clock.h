/*
 * Time stands still until a test calls advance(), so timeouts can pass without waiting.
 */
#pragma once

#include "app/util/clock.h"

namespace qv::test {

class ManualClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    void advance(Duration by) { now_ += by; }

private:
    TimePoint now_ = TimePoint(std::chrono::hours(1000));
};

}  // namespace qv::test
