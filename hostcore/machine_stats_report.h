#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvhc {

// One statistics snapshot, already measured; the platform readers fill it
// and machineStatsJson writes the document the device expects.
struct MachineStatsReport {
    struct System {
        std::string name;
        std::string os;
        std::string model;  // omitted when empty
        std::string cpu;    // omitted when empty
        int64_t cores = 0;
        int64_t threads = 0;
        std::string arch;
        int64_t uptime = 0;  // seconds
    };
    struct Cpu {
        double usage = 0;            // percent, written with one decimal
        std::vector<int64_t> cores;  // whole percents, one per logical processor
    };
    struct Memory {
        int64_t total = 0;
        int64_t used = 0;
        std::optional<int64_t> cached;
        // Both or neither.
        std::optional<int64_t> swapTotal;
        std::optional<int64_t> swapUsed;
    };
    struct Battery {
        int64_t percent = 0;
        bool charging = false;
        bool plugged = false;
        std::optional<int64_t> minutesLeft;
    };
    struct Disk {
        std::string name;
        std::string mount;
        int64_t total = 0;
        int64_t free = 0;
    };
    struct Network {
        std::string name;
        int64_t rx = 0;  // bytes per second
        int64_t tx = 0;
    };
    struct Process {
        std::string name;
        double cpu = 0;  // percent of one processor, written with one decimal
        int64_t memory = 0;
    };

    System system;
    Cpu cpu;
    std::optional<Memory> memory;    // {} when it could not be read
    std::optional<Battery> battery;  // no key without a system battery
    std::vector<Disk> disks;
    std::vector<Network> network;
    std::vector<Process> processes;
};

// Appends v rounded to one decimal: "12.3", "12" when the tenth is 0, and
// "0" for a value that is not finite.
void appendOneDecimal(std::string& out, double v);

// The document with its keys in the fixed order, no spaces.
std::string machineStatsJson(const MachineStatsReport& report);

}  // namespace qvhc
