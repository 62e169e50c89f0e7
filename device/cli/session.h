#pragma once

#include <cstdint>
#include <string>

#include "device/device_connection.h"
#include "device/paired_hosts.h"
#include "protocol/json_util.h"

namespace qv::device::cli {

// An open, keyed session with a paired host, after the information exchange.
struct Session {
    DeviceConnection connection;
    PairedHost host;
    std::uint16_t port = 0;
    Json hostInfo;
};

// What a host without an accessibility bus cannot do, said after an empty
// menu or text reading.
inline constexpr char kNoAccessibility[] =
    "The PC cannot read windows' menus and text fields: its session has no accessibility bus "
    "(start the host from a desktop session, or with scripts/run-host.sh).";

// Whether the host can read menus and text fields (its HostInfo says so
// unless it has no accessibility bus).
inline bool accessibleHost(const Json& hostInfo) {
    return hostInfo.value("accessibility", true);
}

// Connects to host:port; throws CommandError with the system's reason.
DeviceConnection openConnection(const std::string& host, std::uint16_t port);

// Reconnects to the paired host that `argument` names and exchanges the
// information, keeping the stored name in step with the host's.
Session openSession(const std::string& argument);

}  // namespace qv::device::cli
