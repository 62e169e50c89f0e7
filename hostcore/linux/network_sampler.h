#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/machine_root.h"
#include "machine_stats_report.h"

namespace qvhc {

// Throughput per interface between two calls from the byte counters of
// /proc/net/dev, for interfaces that are up (operstate up, or unknown with
// a carrier, as virtual links report themselves), not loopback and that
// have moved any bytes. In the kernel's order.
class NetworkSampler {
public:
    // nowMs: a monotonic tick in milliseconds.
    std::vector<MachineStatsReport::Network> sample(const MachineRoot& machine, int64_t nowMs);

private:
    struct Counters {
        int64_t rx = 0;
        int64_t tx = 0;
    };
    std::optional<int64_t> previousMs_;
    std::map<std::string, Counters> previous_;  // by interface name
};

}  // namespace qvhc
