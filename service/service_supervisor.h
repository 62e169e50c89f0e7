#pragma once

#include <signal.h>

#include <string>

#include "service/helper_process.h"
#include "service/service_layout.h"
#include "service/logind.h"

namespace qvsvc {

class LockScreenLog;

// The service role: a new socket suffix at every start, and every two
// seconds exactly one helper in the active graphical session of seat0,
// replaced when that session changes and restarted when it dies.
class ServiceSupervisor {
public:
    static constexpr int kIntervalMs = 2000;
    static constexpr char kSeat[] = "seat0";

    ServiceSupervisor(const ServiceLayout& layout, LockScreenLog& log);

    // Writes the new suffix, then supervises until SIGTERM or SIGINT arrives;
    // 0 after a clean stop, 1 when it cannot start.
    int run();
    // One round of supervision; without the system bus the round is skipped.
    void check(Logind& logind);

    const std::string& suffix() const { return suffix_; }
    static std::string newSuffix();

private:
    void endHelper();

    const ServiceLayout& layout_;
    LockScreenLog& log_;
    std::string suffix_;
    std::string program_;
    HelperProcess helper_;
};

}  // namespace qvsvc
