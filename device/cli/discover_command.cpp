#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/endpoint.h"
#include "device/host_discovery.h"

namespace qv::device::cli {

int discoverCommand(const Arguments&) {
    std::cout << "Looking for hosts on the local network..." << std::endl;
    std::vector<DiscoveredHost> found;
    try {
        found = discoverHosts(std::chrono::seconds(3));
    } catch (const std::runtime_error& e) {
        throw CommandError(std::string("Cannot browse the local network (") + e.what() + ").");
    }
    if (found.empty()) {
        std::cout << "No hosts found.\n";
        return 0;
    }
    for (const DiscoveredHost& host : found) {
        std::cout << host.name << "\n"
                  << "  address: " << formatEndpoint(host.address, host.port) << "\n"
                  << "  host id: " << host.id << "\n";
    }
    return 0;
}

}  // namespace qv::device::cli
