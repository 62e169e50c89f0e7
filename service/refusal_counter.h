#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qvsvc {

class LockScreenLog;

// Logs refused clients without letting a flood of connections fill (and so
// reset) the log: the first kLinesPerMinute refusals of a minute are logged
// as they come, the rest are counted and told in one line with the first
// refusal after the minute.
class RefusalCounter {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, never stepping back

    static constexpr int kLinesPerMinute = 5;
    static constexpr int64_t kMinuteMs = 60000;

    RefusalCounter(LockScreenLog& log, Clock clock);

    // line: the refusal as it would be logged.
    void refused(const std::string& line);

private:
    void closeMinute(int64_t now);

    LockScreenLog& log_;
    Clock clock_;
    int64_t minuteStart_ = 0;
    bool started_ = false;
    int logged_ = 0;
    long counted_ = 0;
};

}  // namespace qvsvc
