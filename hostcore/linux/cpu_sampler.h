#pragma once

#include <cstdint>
#include <map>

#include "linux/machine_root.h"
#include "machine_stats_report.h"

namespace qvhc {

// Processor load between two calls from the per-processor counters of
// /proc/stat. Keeps the previous counters; the first call reports zeros.
class CpuSampler {
public:
    MachineStatsReport::Cpu sample(const MachineRoot& machine);

private:
    struct Times {
        int64_t idle = 0;   // idle + iowait
        int64_t total = 0;  // every state but the guest ones, which user already holds
    };
    std::map<int64_t, Times> previous_;  // by processor number
};

}  // namespace qvhc
