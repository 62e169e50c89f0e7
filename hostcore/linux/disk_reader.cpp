#include "linux/disk_reader.h"

#include <algorithm>
#include <map>
#include <set>

namespace qvhc {

namespace {

const std::set<std::string_view> kNetworkTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "fuse.sshfs", "fuse.glusterfs", "zfs"};
// On a block device, but not a disk of the machine: snap and live images,
// and optical media (a Windows host leaves CD drives out too).
const std::set<std::string_view> kImageTypes = {"squashfs", "iso9660", "udf", "erofs"};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

struct Mount {
    std::string device;  // canonical
    std::string mount;
};

}  // namespace

std::string DiskReader::unescapeMountField(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1];
            const char b = field[i + 2];
            const char c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += char((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string DiskReader::unescapeLabel(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = hexDigit(name[i + 2]);
            const int lo = hexDigit(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::vector<MachineStatsReport::Disk> DiskReader::read(const MachineRoot& machine) {
    std::vector<MachineStatsReport::Disk> disks;
    const std::optional<std::string> table = machine.read("/proc/self/mounts");
    if (!table) {
        return disks;
    }

    // Device -> its shortest mount point; the first one wins a tie.
    std::map<std::string, std::string> byDevice;
    for (const std::string_view line : linesOf(*table)) {
        const std::vector<std::string_view> f = MachineRoot::fields(line);
        if (f.size() < 3) {
            continue;
        }
        const std::string type(f[2]);
        const std::string device = unescapeMountField(f[0]);
        const bool network = kNetworkTypes.count(type) > 0;
        const bool block = device.rfind("/dev/", 0) == 0 && kImageTypes.count(type) == 0;
        if (!network && !block) {
            continue;
        }
        const std::string key = block ? machine.canonical(device) : device;
        std::string mount = unescapeMountField(f[1]);
        const auto known = byDevice.find(key);
        if (known == byDevice.end()) {
            byDevice.emplace(key, std::move(mount));
        } else if (mount.size() < known->second.size()) {
            known->second = std::move(mount);
        }
    }

    std::map<std::string, std::string> labels;  // canonical device -> label
    constexpr std::string_view kByLabel = "/dev/disk/by-label";
    for (const std::string& name : machine.list(kByLabel)) {
        const std::string link = std::string(kByLabel) + "/" + name;
        const std::optional<std::string> target = machine.readLink(link);
        if (!target) {
            continue;
        }
        const std::string path =
            target->front() == '/' ? *target : std::string(kByLabel) + "/" + *target;
        labels.emplace(machine.canonical(path), unescapeLabel(name));
    }

    for (const auto& [device, mount] : byDevice) {
        const std::optional<MachineRoot::Capacity> size = machine.capacity(mount);
        if (!size || size->total <= 0) {
            continue;
        }
        MachineStatsReport::Disk d;
        const auto label = labels.find(device);
        d.name = label != labels.end() && !label->second.empty()
                     ? label->second + " (" + mount + ")"
                     : mount;
        d.mount = mount;
        d.total = size->total;
        d.free = std::clamp<int64_t>(size->free, 0, size->total);
        disks.push_back(std::move(d));
    }
    std::sort(disks.begin(), disks.end(),
              [](const auto& a, const auto& b) { return a.mount < b.mount; });
    return disks;
}

}  // namespace qvhc
