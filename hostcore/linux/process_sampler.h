#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "linux/machine_root.h"
#include "machine_stats_report.h"

namespace qvhc {

// The busiest processes between two calls, from /proc/PID/stat: processor
// time (user + system) as a percent of one processor, resident memory
// (RSS) and the command name. Sorted by processor use, then memory; the
// first eight are kept.
class ProcessSampler {
public:
    static constexpr size_t kListed = 8;

    // nowMs: a monotonic tick in milliseconds.
    std::vector<MachineStatsReport::Process> sample(const MachineRoot& machine, int64_t nowMs);

private:
    struct Times {
        int64_t start = 0;  // start time in ticks: a reused pid is another process
        int64_t cpu = 0;    // user + system ticks
    };
    std::optional<int64_t> previousMs_;
    std::map<int64_t, Times> previous_;  // by pid
};

}  // namespace qvhc
