/*
 * Turns the stored pairing into a live connection: it loads the device profile and the paired
 * hosts, then opens, reconnects and exchanges information in that order, passing 2s to each step.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "device/config_files.h"
#include "device/device_profile.h"
#include "device/handshake_client.h"
#include "device/paired_hosts.h"

namespace qv::bench {

// A session of the device paired by bench/paired_host.sh (its folder from
// QUORLAVEN_DEVICE_HOME) with the host at HOST:PORT, after the information exchange.
inline device::DeviceConnection openPairedSession(const std::string& endpoint) {
    using namespace std::chrono_literals;
    // The last colon splits off the port, so a host part with colons of its own stays whole.
    const auto colon = endpoint.rfind(':');
    const auto dir = device::deviceConfigDir();
    const std::optional<device::DeviceProfile> profile = device::DeviceProfile::load(dir);
    const device::PairedHosts hosts = device::PairedHosts::load(dir);
    // The profile dereference and front() below need a value and a non-empty list.
    if (!profile || hosts.hosts().empty())
        throw std::runtime_error("pair this device first");
    device::DeviceConnection connection = device::DeviceConnection::open(
        endpoint.substr(0, colon), std::uint16_t(std::stoi(endpoint.substr(colon + 1))), 2s);
    device::reconnect(connection, profile->identity().id, profile->identity().signingKey,
                      hosts.hosts().front().secret, 2s);
    device::exchangeInformation(connection, Json{{"name", "bench"}}, 2s);
    return connection;
}

}  // namespace qv::bench
