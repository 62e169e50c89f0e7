#include "device/cli/session.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "device/cli/errors.h"
#include "device/cli/paired_host_lookup.h"
#include "device/cli/timeouts.h"
#include "device/config_files.h"
#include "device/device_profile.h"
#include "device/endpoint.h"
#include "device/handshake_client.h"

namespace qv::device::cli {

DeviceConnection openConnection(const std::string& host, std::uint16_t port) {
    try {
        return DeviceConnection::open(host, port, kConnectTimeout);
    } catch (const std::runtime_error& e) {
        throw CommandError("Cannot connect to " + formatEndpoint(host, port) + " (" + e.what() +
                           ").");
    }
}

Session openSession(const std::string& argument) {
    const std::filesystem::path dir = deviceConfigDir();
    const PairedHosts store = PairedHosts::load(dir);
    const auto [host, port] = resolvePairedHost(store, argument);
    const std::optional<DeviceProfile> profile = DeviceProfile::load(dir);
    if (!profile)
        throw CommandError("This device has no identity in " + dir.string() + "; pair again.");

    DeviceConnection connection = openConnection(host.address, port);
    const SessionKeys session =
        reconnect(connection, profile->identity().id, profile->identity().signingKey, host.secret,
                  kAnswerTimeout);
    if (session.hostId != host.id)
        throw CommandError("The host at " + formatEndpoint(host.address, port) +
                           " is not the paired host " + describeHost(host) + " (its id is " +
                           session.hostId + ").");
    const DeviceIdentity& me = profile->identity();
    Json hostInfo =
        exchangeInformation(connection, Json{{"name", me.name}, {"os", me.os}}, kAnswerTimeout);

    // The host renames itself at will; keep the list showing its current name.
    const Json name = hostInfo.value("name", Json());
    if (name.is_string() && name.get<std::string>() != host.name) {
        FolderLock lock(dir);
        PairedHosts latest = PairedHosts::load(dir);
        if (latest.rename(host.id, name.get<std::string>()))
            latest.save();
    }
    PairedHost current = host;
    if (name.is_string())
        current.name = name.get<std::string>();
    return Session{std::move(connection), current, port, std::move(hostInfo)};
}

}  // namespace qv::device::cli
