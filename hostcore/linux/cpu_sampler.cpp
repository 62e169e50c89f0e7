#include "linux/cpu_sampler.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qvhc {

MachineStatsReport::Cpu CpuSampler::sample(const MachineRoot& machine) {
    MachineStatsReport::Cpu cpu;
    std::map<int64_t, Times> current;
    const std::optional<std::string> text = machine.read("/proc/stat");
    if (text) {
        for (const std::string_view line : linesOf(*text)) {
            // "cpu" alone is the machine's sum; only "cpuN" lines count here.
            if (line.size() < 4 || line.substr(0, 3) != "cpu" || line[3] < '0' || line[3] > '9') {
                continue;
            }
            const std::vector<std::string_view> f = MachineRoot::fields(line);
            const std::optional<int64_t> index = MachineRoot::number(f[0].substr(3));
            if (!index || f.size() < 5) {
                continue;
            }
            // user nice system idle iowait irq softirq steal [guest guest_nice]
            int64_t values[8] = {};
            for (size_t i = 0; i < 8 && i + 1 < f.size(); ++i) {
                values[i] = std::max<int64_t>(0, MachineRoot::number(f[i + 1]).value_or(0));
            }
            Times t;
            t.idle = values[3] + values[4];
            for (const int64_t v : values) {
                t.total += v;
            }
            current[*index] = t;
        }
    }

    int64_t sumBusy = 0;
    int64_t sumTotal = 0;
    for (const auto& [index, now] : current) {
        const auto prev = previous_.find(index);
        const Times before = prev == previous_.end() ? now : prev->second;
        int64_t total = now.total - before.total;
        // A processor brought back online starts its counters afresh, and
        // per-processor iowait may step back a little: neither is load.
        if (total < 0) {
            total = 0;
        }
        const int64_t idle = std::clamp<int64_t>(now.idle - before.idle, 0, total);
        const int64_t busy = total - idle;
        sumBusy += busy;
        sumTotal += total;
        cpu.cores.push_back(total > 0 ? std::llround(double(busy) / double(total) * 100.0) : 0);
    }
    cpu.usage = sumTotal > 0 ? double(sumBusy) / double(sumTotal) * 100.0 : 0.0;
    previous_ = std::move(current);
    return cpu;
}

}  // namespace qvhc
