#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "clock.h"
#include "linux/cpu_sampler.h"
#include "linux/machine_root.h"
#include "linux/network_sampler.h"
#include "linux/process_sampler.h"

namespace qvhc {

// The machine statistics document. Rates are measured between consecutive
// calls, so the sampling state lives here, and the stats lock makes one
// call at a time: two callers at once would otherwise read each other's
// half-updated previous samples.
class MachineStats {
public:
    // clock: a monotonic one; rates are worked out from its differences.
    MachineStats(std::unique_ptr<MachineRoot> machine, Clock& clock);

    std::string json();

    // The one the library exports: the real machine and a steady clock.
    static MachineStats& shared();

private:
    int64_t nowMs() { return clock_.nowUs() / 1000; }

    std::mutex lock_;
    std::unique_ptr<MachineRoot> machine_;
    Clock& clock_;
    CpuSampler cpu_;
    NetworkSampler network_;
    ProcessSampler processes_;
};

}  // namespace qvhc
