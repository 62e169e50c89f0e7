#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvhc {

// Where the statistics readers find the machine: every /proc, /sys, /etc
// and /dev path is read below a root folder ("/" for the real machine, a
// fixture tree in tests). The few facts that are not files (file-system
// sizes, page size, clock ticks) are virtual so that a test can fix them.
// The lines of a text, without their line ends (views into `text`).
std::vector<std::string_view> linesOf(std::string_view text);

class MachineRoot {
public:
    struct Capacity {
        int64_t total = 0;  // bytes
        int64_t free = 0;   // bytes available to unprivileged users
    };

    explicit MachineRoot(std::string root = "/");
    virtual ~MachineRoot() = default;

    // A whole file; nullopt when it cannot be read. /proc files report no
    // size, so this reads to the end, bounded by a few megabytes.
    std::optional<std::string> read(std::string_view path) const;
    // The first line without surrounding white space; empty when unreadable.
    std::string firstLine(std::string_view path) const;
    // Names in a folder, sorted, without "." and "..".
    std::vector<std::string> list(std::string_view dir) const;
    // A symbolic link's target as written; nullopt when path is no link.
    std::optional<std::string> readLink(std::string_view path) const;
    // The machine path with links and ".." resolved as far as it exists
    // below the root; a path that does not exist is only tidied up.
    std::string canonical(std::string_view path) const;

    // statvfs of a mount point; nullopt when the query fails.
    virtual std::optional<Capacity> capacity(const std::string& mount) const;
    virtual int64_t pageSize() const;
    virtual int64_t clockTicksPerSecond() const;

    // Without white space at either end.
    static std::string_view trim(std::string_view text);
    // Text split at runs of blanks and tabs.
    static std::vector<std::string_view> fields(std::string_view line);
    // Leading decimal digits (with an optional minus) as a number; nullopt
    // when there are none or they overflow.
    static std::optional<int64_t> number(std::string_view text);

protected:
    std::string hostPath(std::string_view path) const;

private:
    std::string root_;  // no trailing slash; empty for "/"
};

}  // namespace qvhc
