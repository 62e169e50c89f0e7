#include "linux/system_reader.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <set>
#include <utility>

namespace qvhc {

namespace {

struct CpuInfo {
    std::string model;
    int64_t threads = 0;
    int64_t cores = 0;
};

// One block per logical processor. Physical cores are the distinct
// (package, core id) pairs: SMT siblings share both.
CpuInfo readCpuInfo(const MachineRoot& machine) {
    CpuInfo info;
    const std::optional<std::string> text = machine.read("/proc/cpuinfo");
    if (!text) {
        return info;
    }
    std::set<std::pair<std::string, std::string>> cores;
    std::string package;
    std::string coreId;
    const auto endBlock = [&] {
        if (!coreId.empty()) {
            cores.emplace(package, coreId);
        }
        package.clear();
        coreId.clear();
    };
    for (const std::string_view line : linesOf(*text)) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            if (MachineRoot::trim(line).empty()) {
                endBlock();
            }
            continue;
        }
        const std::string_view key = MachineRoot::trim(line.substr(0, colon));
        const std::string_view value = MachineRoot::trim(line.substr(colon + 1));
        if (key == "processor") {
            ++info.threads;
        } else if (key == "model name" && info.model.empty()) {
            info.model = value;
        } else if (key == "physical id") {
            package = value;
        } else if (key == "core id") {
            coreId = value;
        }
    }
    endBlock();
    // Without topology lines (many ARM kernels) every processor is a core.
    info.cores = cores.empty() ? info.threads : int64_t(cores.size());
    return info;
}

// os-release values are shell words: quoted, with \ escaping ", \, $ and `.
std::string unquote(std::string_view value) {
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
        value.back() != value.front()) {
        return std::string(value);
    }
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        out += value[i];
    }
    return out;
}

}  // namespace

std::string SystemReader::prettyName(std::string_view osRelease) {
    size_t start = 0;
    while (start < osRelease.size()) {
        size_t end = osRelease.find('\n', start);
        if (end == std::string_view::npos) {
            end = osRelease.size();
        }
        const std::string_view line = MachineRoot::trim(osRelease.substr(start, end - start));
        start = end + 1;
        constexpr std::string_view kKey = "PRETTY_NAME=";
        if (line.substr(0, kKey.size()) == kKey) {
            return unquote(line.substr(kKey.size()));
        }
    }
    return {};
}

std::string SystemReader::archName(std::string_view machine) {
    if (machine == "aarch64" || machine == "arm64") {
        return "arm64";
    }
    if (machine == "x86_64" || machine == "amd64") {
        return "x86_64";
    }
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") {
        return "x86";
    }
    return std::string(machine);
}

MachineStatsReport::System SystemReader::read(const MachineRoot& machine) {
    MachineStatsReport::System s;
    s.name = machine.firstLine("/proc/sys/kernel/hostname");

    // /etc/os-release wins over the vendor's copy; a system without either
    // is plain "Linux", the file format's own default.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (const std::optional<std::string> text = machine.read(path)) {
            s.os = prettyName(*text);
            break;
        }
    }
    if (s.os.empty()) {
        s.os = "Linux";
    }

    const std::string vendor = machine.firstLine("/sys/class/dmi/id/sys_vendor");
    const std::string product = machine.firstLine("/sys/class/dmi/id/product_name");
    s.model = MachineRoot::trim(vendor + " " + product);

    const CpuInfo cpu = readCpuInfo(machine);
    s.cpu = cpu.model;
    s.cores = cpu.cores;
    s.threads = cpu.threads;

    std::string kernelArch = machine.firstLine("/proc/sys/kernel/arch");
    if (kernelArch.empty()) {
        // Older kernels lack the file; the running kernel still knows.
        utsname u{};
        if (::uname(&u) == 0) {
            kernelArch = u.machine;
        }
    }
    s.arch = archName(kernelArch);

    const std::string uptime = machine.firstLine("/proc/uptime");
    s.uptime = MachineRoot::number(uptime).value_or(0);
    if (s.uptime < 0) {
        s.uptime = 0;
    }
    return s;
}

}  // namespace qvhc
