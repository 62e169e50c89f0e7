#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::device {

// A host that answered on the local network.
struct DiscoveredHost {
    std::string name;
    std::string address;
    std::uint16_t port = 0;
    std::string id;  // from the TXT record
    std::string os;
};

// Browses DNS-SD for hosts for the given time. Throws std::runtime_error with
// Avahi's text when the system's DNS-SD service cannot be reached.
std::vector<DiscoveredHost> discoverHosts(std::chrono::milliseconds duration);

}  // namespace qv::device
