#include "service/refusal_counter.h"

#include "service/lock_screen_log.h"

namespace qvsvc {

RefusalCounter::RefusalCounter(LockScreenLog& log, Clock clock)
    : log_(log), clock_(std::move(clock)) {}

void RefusalCounter::closeMinute(int64_t now) {
    if (counted_ > 0) {
        log_.write("refused %ld more clients in the last minute", counted_);
    }
    minuteStart_ = now;
    logged_ = 0;
    counted_ = 0;
}

void RefusalCounter::refused(const std::string& line) {
    const int64_t now = clock_();
    if (!started_ || now - minuteStart_ >= kMinuteMs) {
        started_ = true;
        closeMinute(now);
    }
    if (logged_ < kLinesPerMinute) {
        ++logged_;
        log_.write("%s", line.c_str());
    } else {
        ++counted_;
    }
}

}  // namespace qvsvc
