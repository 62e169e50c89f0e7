#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace qvsvc {

// Keeps password checks too rare to guess with: one at a time, a peer's
// next no sooner than kSpacingMs after its last one began, and at most
// kPerMinute in any minute for everybody together. A check that may not run
// now is refused, not queued, so nothing waits on the helper.
class PasswordThrottle {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, never stepping back

    static constexpr int64_t kSpacingMs = 2000;
    static constexpr int kPerMinute = 10;

    explicit PasswordThrottle(Clock clock = steadyMs) : clock_(std::move(clock)) {}

    // Whether the peer's check may run now; if so, it counts as running until
    // finished(). why receives the reason for a refusal.
    bool admit(uid_t peer, const char** why);
    void finished(bool accepted);
    int failures() const;

    static int64_t steadyMs();

private:
    Clock clock_;
    mutable std::mutex mutex_;
    bool running_ = false;
    std::map<uid_t, int64_t> lastStart_;
    std::deque<int64_t> starts_;  // of the last minute
    int failures_ = 0;
};

}  // namespace qvsvc
