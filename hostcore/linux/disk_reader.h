#pragma once

#include <string>
#include <vector>

#include "linux/machine_root.h"
#include "machine_stats_report.h"

namespace qvhc {

// Mounted file systems that hold files a user would call a disk: those on a
// block device or on a network share, from /proc/self/mounts. Pseudo file
// systems (proc, tmpfs, cgroup, overlay ...), read-only images (squashfs
// snaps) and optical media are left out. A device mounted in several places
// (bind mounts, btrfs subvolumes) is listed once, at its shortest mount
// point. Labels come from /dev/disk/by-label. Sorted by mount point.
class DiskReader {
public:
    static std::vector<MachineStatsReport::Disk> read(const MachineRoot& machine);

    // A mounts-file field with its octal escapes (\040 for a space) undone.
    static std::string unescapeMountField(std::string_view field);
    // A by-label name with udev's \xNN escapes undone.
    static std::string unescapeLabel(std::string_view name);
};

}  // namespace qvhc
