#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "device/paired_hosts.h"

// Finding the paired host that the user names.
namespace qv::device::cli {

// "name (address:port)", or the id when the host has no name.
std::string describeHost(const PairedHost& host);

// The one paired host that `text` names (by id, name, address or
// address:port), and the port to use. Throws CommandError when none or
// several match.
std::pair<PairedHost, std::uint16_t> resolvePairedHost(const PairedHosts& store,
                                                       const std::string& text);

}  // namespace qv::device::cli
