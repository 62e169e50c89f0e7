#pragma once

#include <vector>

#include "app/discovery/network_addresses.h"
#include "app/settings/host_identity.h"
#include "protocol/json_util.h"

namespace qv {

// What the host core library reports, when it is loaded.
struct HostCoreFeatures {
    bool touch = false;
    bool menus = false;  // the library can read window menus
    // false: this session has no accessibility bus, so every menu and text
    // reading comes back empty; devices say why.
    bool accessibility = true;
};

// The HostInfo message: who the host is, what it serves and where to find it.
// Without the host core library only audio is served and neither touch nor
// menus are offered.
Json buildHostInfo(const HostIdentity& identity, const std::vector<AddressEntry>& addresses,
                   const HostCoreFeatures* hostCore);

}  // namespace qv
