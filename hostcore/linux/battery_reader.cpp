#include "linux/battery_reader.h"

#include <string>

namespace qvhc {

namespace {

constexpr std::string_view kSupplies = "/sys/class/power_supply/";

std::optional<int64_t> value(const MachineRoot& machine, const std::string& supply,
                             const char* name) {
    return MachineRoot::number(machine.firstLine(std::string(kSupplies) + supply + "/" + name));
}

// Minutes until empty, known only while discharging: the kernel's own
// estimate when the driver gives one, else energy (or charge) over the
// present draw.
std::optional<int64_t> minutesLeft(const MachineRoot& machine, const std::string& supply) {
    if (const std::optional<int64_t> seconds = value(machine, supply, "time_to_empty_now");
        seconds && *seconds > 0) {
        return *seconds / 60;
    }
    for (const auto& [amount, rate] :
         {std::pair{"energy_now", "power_now"}, std::pair{"charge_now", "current_now"}}) {
        const std::optional<int64_t> left = value(machine, supply, amount);
        std::optional<int64_t> draw = value(machine, supply, rate);
        if (draw && *draw < 0) {
            // Some drivers sign the current of a discharging battery.
            *draw = -*draw;
        }
        if (left && draw && *left >= 0 && *draw > 0) {
            return int64_t(double(*left) / double(*draw) * 60.0);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<MachineStatsReport::Battery> BatteryReader::read(const MachineRoot& machine) {
    std::optional<std::string> battery;
    bool externalListed = false;
    bool externalOnline = false;
    for (const std::string& supply : machine.list(kSupplies)) {
        const std::string dir = std::string(kSupplies) + supply + "/";
        const std::string type = machine.firstLine(dir + "type");
        if (type == "Battery") {
            if (!battery && machine.firstLine(dir + "scope") != "Device" &&
                machine.firstLine(dir + "present") != "0") {
                battery = supply;
            }
        } else if (!type.empty()) {
            externalListed = true;
            if (machine.firstLine(dir + "online") == "1") {
                externalOnline = true;
            }
        }
    }
    if (!battery) {
        return std::nullopt;
    }
    const std::optional<int64_t> capacity = value(machine, *battery, "capacity");
    if (!capacity || *capacity < 0 || *capacity > 100) {
        return std::nullopt;
    }
    const std::string status = machine.firstLine(std::string(kSupplies) + *battery + "/status");
    MachineStatsReport::Battery b;
    b.percent = *capacity;
    b.charging = status == "Charging";
    // Without an external supply in the list, only the battery's own state
    // tells whether power comes from outside.
    b.plugged = externalListed
                    ? externalOnline
                    : status == "Charging" || status == "Full" || status == "Not charging";
    if (status == "Discharging") {
        b.minutesLeft = minutesLeft(machine, *battery);
    }
    return b;
}

}  // namespace qvhc
