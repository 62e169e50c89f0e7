#pragma once

#include <optional>

#include "linux/machine_root.h"
#include "machine_stats_report.h"

namespace qvhc {

// Memory and swap use from /proc/meminfo.
//
// Physical memory: total is MemTotal and used is MemTotal - MemAvailable,
// the kernel's own estimate of what programs could still get without
// swapping (page cache counts as available, as it does for the Windows
// figure). cached is the page cache (Cached). The page file is swap:
// swapTotal is SwapTotal and swapUsed SwapTotal - SwapFree, both left out
// on a machine without swap, as a machine without a page file leaves them out.
class MemoryReader {
public:
    // nullopt when meminfo cannot be read or lacks MemTotal.
    static std::optional<MachineStatsReport::Memory> read(const MachineRoot& machine);
};

}  // namespace qvhc
