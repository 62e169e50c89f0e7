#pragma once

#include <optional>

#include "linux/machine_root.h"
#include "machine_stats_report.h"

namespace qvhc {

// The system battery from /sys/class/power_supply: the first supply (by
// name) of type Battery that is present and powers the system, not a
// mouse's or a headset's (scope Device). Plugged means an external supply
// (mains, USB) reports itself online.
class BatteryReader {
public:
    // nullopt without a system battery or without a readable 0-100 capacity.
    static std::optional<MachineStatsReport::Battery> read(const MachineRoot& machine);
};

}  // namespace qvhc
