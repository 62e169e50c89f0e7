#include "device/cli/paired_host_lookup.h"

#include <optional>
#include <vector>

#include "device/cli/errors.h"
#include "device/endpoint.h"

namespace qv::device::cli {

std::string describeHost(const PairedHost& host) {
    return (host.name.empty() ? host.id : host.name) + " (" +
           formatEndpoint(host.address, host.port) + ")";
}

std::pair<PairedHost, std::uint16_t> resolvePairedHost(const PairedHosts& store,
                                                       const std::string& text) {
    std::vector<std::size_t> found = store.find(text);
    std::optional<std::uint16_t> port;
    if (found.empty()) {
        if (std::optional<Endpoint> endpoint = parseEndpoint(text)) {
            found = store.find(endpoint->host);
            port = endpoint->port;
        }
    }
    if (found.empty())
        throw CommandError("No paired host matches \"" + text +
                           "\". See `quorlaven-device hosts`, or pair with it first.");
    if (found.size() > 1) {
        std::string message = "\"" + text + "\" matches several paired hosts; use a host id:";
        for (std::size_t i : found)
            message += "\n  " + store.hosts()[i].id + "  " + describeHost(store.hosts()[i]);
        throw CommandError(message);
    }
    const PairedHost& host = store.hosts()[found.front()];
    return {host, port.value_or(host.port)};
}

}  // namespace qv::device::cli
