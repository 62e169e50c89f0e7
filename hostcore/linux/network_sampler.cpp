#include "linux/network_sampler.h"

#include <cmath>

namespace qvhc {

namespace {

constexpr int64_t kLoopbackType = 772;  // ARPHRD_LOOPBACK

bool isUp(const MachineRoot& machine, const std::string& name) {
    const std::string dir = "/sys/class/net/" + name + "/";
    if (name == "lo" || MachineRoot::number(machine.firstLine(dir + "type")) == kLoopbackType) {
        return false;
    }
    const std::string state = machine.firstLine(dir + "operstate");
    return state == "up" || (state == "unknown" && machine.firstLine(dir + "carrier") == "1");
}

int64_t rate(int64_t now, int64_t before, double seconds) {
    // A counter that went back (the driver was reloaded) says nothing
    // about this interval.
    if (seconds <= 0 || now < before) {
        return 0;
    }
    return std::llround(double(now - before) / seconds);
}

}  // namespace

std::vector<MachineStatsReport::Network> NetworkSampler::sample(const MachineRoot& machine,
                                                                int64_t nowMs) {
    std::vector<MachineStatsReport::Network> out;
    std::map<std::string, Counters> current;
    const double seconds = previousMs_ ? double(nowMs - *previousMs_) / 1000.0 : 0.0;
    const std::optional<std::string> text = machine.read("/proc/net/dev");
    if (text) {
        for (const std::string_view line : linesOf(*text)) {
            // The two heading lines have a '|' before any ':'.
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos || line.substr(0, colon).find('|') != line.npos) {
                continue;
            }
            const std::string name(MachineRoot::trim(line.substr(0, colon)));
            const std::vector<std::string_view> f = MachineRoot::fields(line.substr(colon + 1));
            if (name.empty() || f.size() < 9) {
                continue;
            }
            const Counters c{MachineRoot::number(f[0]).value_or(0),
                             MachineRoot::number(f[8]).value_or(0)};
            if ((c.rx == 0 && c.tx == 0) || !isUp(machine, name)) {
                continue;
            }
            MachineStatsReport::Network n;
            n.name = name;
            if (const auto prev = previous_.find(name); prev != previous_.end()) {
                n.rx = rate(c.rx, prev->second.rx, seconds);
                n.tx = rate(c.tx, prev->second.tx, seconds);
            }
            out.push_back(std::move(n));
            current[name] = c;
        }
    }
    previous_ = std::move(current);
    previousMs_ = nowMs;
    return out;
}

}  // namespace qvhc
