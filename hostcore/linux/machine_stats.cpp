#include "linux/machine_stats.h"

#include "linux/battery_reader.h"
#include "linux/disk_reader.h"
#include "linux/memory_reader.h"
#include "linux/system_reader.h"
#include "machine_stats_report.h"

namespace qvhc {

MachineStats::MachineStats(std::unique_ptr<MachineRoot> machine, Clock& clock)
    : machine_(std::move(machine)), clock_(clock) {}

std::string MachineStats::json() {
    std::lock_guard guard(lock_);
    const MachineRoot& m = *machine_;
    MachineStatsReport r;
    r.system = SystemReader::read(m);
    r.cpu = cpu_.sample(m);
    r.memory = MemoryReader::read(m);
    r.battery = BatteryReader::read(m);
    r.disks = DiskReader::read(m);
    r.network = network_.sample(m, nowMs());
    r.processes = processes_.sample(m, nowMs());
    return machineStatsJson(r);
}

MachineStats& MachineStats::shared() {
    static MachineStats stats(std::make_unique<MachineRoot>("/"), SteadyClock::instance());
    return stats;
}

}  // namespace qvhc
