#include "linux/process_sampler.h"

#include <algorithm>
#include <string>

namespace qvhc {

namespace {

// The kernel keeps 15 bytes of a command name.
constexpr size_t kCommLength = 15;

struct Entry {
    int64_t pid = 0;
    std::string name;
    double cpu = 0;
    int64_t memory = 0;
};

// A name cut to 15 bytes is completed from the program's own argv[0] when
// that starts the same way, as the device should see "gnome-shell-calendar-server".
std::string fullName(const MachineRoot& machine, int64_t pid, const std::string& comm) {
    if (comm.size() != kCommLength) {
        return comm;
    }
    const std::optional<std::string> cmdline =
        machine.read("/proc/" + std::to_string(pid) + "/cmdline");
    if (!cmdline) {
        return comm;
    }
    std::string_view argv0(cmdline->c_str());
    argv0 = argv0.substr(argv0.rfind('/') + 1);
    argv0 = argv0.substr(0, argv0.find(' '));
    return argv0.size() > comm.size() && argv0.substr(0, comm.size()) == comm ? std::string(argv0)
                                                                              : comm;
}

}  // namespace

std::vector<MachineStatsReport::Process> ProcessSampler::sample(const MachineRoot& machine,
                                                                int64_t nowMs) {
    const double seconds = previousMs_ ? double(nowMs - *previousMs_) / 1000.0 : 0.0;
    const double ticksPerSecond = double(machine.clockTicksPerSecond());
    const int64_t pageSize = machine.pageSize();
    std::map<int64_t, Times> current;
    std::vector<Entry> entries;

    for (const std::string& dir : machine.list("/proc")) {
        if (dir.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::optional<int64_t> pid = MachineRoot::number(dir);
        if (!pid || *pid == 0) {
            continue;
        }
        // A process that ended since the listing is simply not there.
        const std::optional<std::string> stat = machine.read("/proc/" + dir + "/stat");
        if (!stat) {
            continue;
        }
        // "pid (comm) state ..." where comm may hold spaces and parentheses:
        // the name ends at the last ')'.
        const size_t open = stat->find('(');
        const size_t close = stat->rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        const std::vector<std::string_view> f =
            MachineRoot::fields(std::string_view(*stat).substr(close + 1));
        // f[0] is field 3 (state): utime 14, stime 15, starttime 22, rss 24.
        if (f.size() < 22) {
            continue;
        }
        const int64_t utime = MachineRoot::number(f[11]).value_or(0);
        const int64_t stime = MachineRoot::number(f[12]).value_or(0);
        const Times now{MachineRoot::number(f[19]).value_or(0),
                        std::max<int64_t>(0, utime + stime)};
        const int64_t rss = std::max<int64_t>(0, MachineRoot::number(f[21]).value_or(0));

        Entry e;
        e.pid = *pid;
        e.name = stat->substr(open + 1, close - open - 1);
        e.memory = rss * pageSize;
        const auto prev = previous_.find(*pid);
        if (seconds > 0 && prev != previous_.end() && prev->second.start == now.start &&
            now.cpu >= prev->second.cpu) {
            e.cpu = double(now.cpu - prev->second.cpu) / ticksPerSecond / seconds * 100.0;
        }
        entries.push_back(std::move(e));
        current[*pid] = now;
    }
    previous_ = std::move(current);
    previousMs_ = nowMs;

    const size_t listed = std::min(entries.size(), kListed);
    std::partial_sort(entries.begin(), entries.begin() + ptrdiff_t(listed), entries.end(),
                      [](const Entry& a, const Entry& b) {
                          if (a.cpu != b.cpu) {
                              return a.cpu > b.cpu;
                          }
                          if (a.memory != b.memory) {
                              return a.memory > b.memory;
                          }
                          return a.pid < b.pid;
                      });
    std::vector<MachineStatsReport::Process> out;
    for (size_t i = 0; i < listed; ++i) {
        std::string name = fullName(machine, entries[i].pid, entries[i].name);
        // Programs run through Wine keep their Windows file name.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) {
            name.resize(name.size() - 4);
        }
        out.push_back({std::move(name), entries[i].cpu, entries[i].memory});
    }
    return out;
}

}  // namespace qvhc
