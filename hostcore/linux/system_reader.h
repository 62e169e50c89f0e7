#pragma once

#include "linux/machine_root.h"
#include "machine_stats_report.h"

namespace qvhc {

// The machine's identity: host name, distribution, maker and model,
// processor, core and thread counts, architecture and uptime.
class SystemReader {
public:
    static MachineStatsReport::System read(const MachineRoot& machine);

    // PRETTY_NAME of an os-release text, unquoted; empty when absent.
    static std::string prettyName(std::string_view osRelease);
    // The kernel's machine name in the device's words: "arm64", "x86_64",
    // "x86"; other architectures keep the kernel's own name.
    static std::string archName(std::string_view machine);
};

}  // namespace qvhc
