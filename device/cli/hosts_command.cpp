#include <cstdint>
#include <ctime>
#include <iostream>
#include <string>

#include "device/cli/commands.h"
#include "device/config_files.h"
#include "device/endpoint.h"
#include "device/paired_hosts.h"

namespace qv::device::cli {

namespace {

std::string localTime(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

}  // namespace

int hostsCommand(const Arguments&) {
    const PairedHosts store = PairedHosts::load(deviceConfigDir());
    if (store.hosts().empty()) {
        std::cout << "No paired hosts.\n";
        return 0;
    }
    for (const PairedHost& host : store.hosts()) {
        std::cout << (host.name.empty() ? "(no name)" : host.name) << "\n"
                  << "  address: " << formatEndpoint(host.address, host.port) << "\n"
                  << "  host id: " << host.id << "\n"
                  << "  paired:  " << localTime(host.pairedAt) << "\n";
    }
    return 0;
}

}  // namespace qv::device::cli
