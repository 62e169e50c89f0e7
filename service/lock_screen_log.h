#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qvsvc {

struct ServiceLayout;

// The service's own log, "lockscreen.log" in its install folder, readable by
// root only. Lines are "HH:MM:SS.mmm text" with CR LF, at most 256 bytes;
// a file past 256 KiB becomes "lockscreen.log.1" and a new one starts. A copy of the program that
// does not run from the install folder logs nothing. Failures drop the line.
class LockScreenLog {
public:
    static constexpr std::size_t kLineSize = 256;
    static constexpr long kResetSize = 262144;

    // Local wall time in milliseconds since 1970; a test may fix it.
    using Clock = std::function<int64_t()>;

    LockScreenLog(std::string file, bool enabled, Clock clock = wallMs);
    static LockScreenLog forThisProgram(const ServiceLayout& layout);

    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Text from outside (paths, names) reduced to ASCII, "?" for every
    // other byte, so that the log stays plain.
    static std::string ascii(std::string_view text);
    static int64_t wallMs();

private:
    std::string file_;
    bool enabled_;
    Clock clock_;
    std::mutex mutex_;
};

}  // namespace qvsvc
