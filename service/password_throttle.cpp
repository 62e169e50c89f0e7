#include "service/password_throttle.h"

#include <ctime>

namespace qvsvc {

int64_t PasswordThrottle::steadyMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool PasswordThrottle::admit(uid_t peer, const char** why) {
    const int64_t now = clock_();
    std::lock_guard lock(mutex_);
    while (!starts_.empty() && now - starts_.front() >= 60000) {
        starts_.pop_front();
    }
    const auto last = lastStart_.find(peer);
    if (running_) {
        *why = "another check is running";
    } else if (last != lastStart_.end() && now - last->second < kSpacingMs) {
        *why = "too soon after the last one";
    } else if (static_cast<int>(starts_.size()) >= kPerMinute) {
        *why = "too many in the last minute";
    } else {
        running_ = true;
        lastStart_[peer] = now;
        starts_.push_back(now);
        return true;
    }
    return false;
}

void PasswordThrottle::finished(bool accepted) {
    std::lock_guard lock(mutex_);
    running_ = false;
    if (!accepted) {
        ++failures_;
    }
}

int PasswordThrottle::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

}  // namespace qvsvc
