#include "linux/memory_reader.h"

#include <algorithm>
#include <map>
#include <string>

namespace qvhc {

std::optional<MachineStatsReport::Memory> MemoryReader::read(const MachineRoot& machine) {
    const std::optional<std::string> text = machine.read("/proc/meminfo");
    if (!text) {
        return std::nullopt;
    }
    // Every value is in KiB ("MemTotal:  24683548 kB").
    std::map<std::string_view, int64_t, std::less<>> kib;
    for (const std::string_view line : linesOf(*text)) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::optional<int64_t> v =
            MachineRoot::number(MachineRoot::trim(line.substr(colon + 1)));
        // Guards the multiplication below; no machine has 8 EiB.
        if (v && *v >= 0 && *v < (int64_t(1) << 53)) {
            kib[line.substr(0, colon)] = *v;
        }
    }
    const auto get = [&](std::string_view key) -> std::optional<int64_t> {
        const auto it = kib.find(key);
        return it == kib.end() ? std::nullopt : std::optional<int64_t>(it->second * 1024);
    };

    const std::optional<int64_t> total = get("MemTotal");
    if (!total) {
        return std::nullopt;
    }
    MachineStatsReport::Memory m;
    m.total = *total;
    std::optional<int64_t> available = get("MemAvailable");
    if (!available) {
        // Kernels before 3.14 have no estimate; free memory plus the
        // caches is the usual stand-in.
        available =
            get("MemFree").value_or(0) + get("Buffers").value_or(0) + get("Cached").value_or(0);
    }
    m.used = std::clamp<int64_t>(m.total - *available, 0, m.total);
    m.cached = get("Cached");
    const std::optional<int64_t> swapTotal = get("SwapTotal");
    const std::optional<int64_t> swapFree = get("SwapFree");
    if (swapTotal && swapFree && *swapTotal > 0) {
        m.swapTotal = *swapTotal;
        m.swapUsed = std::clamp<int64_t>(*swapTotal - *swapFree, 0, *swapTotal);
    }
    return m;
}

}  // namespace qvhc
