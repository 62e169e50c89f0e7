#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "device/cli/arguments.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/session.h"
#include "device/cli/timeouts.h"
#include "device/config_files.h"
#include "device/device_profile.h"
#include "device/handshake_client.h"
#include "device/paired_hosts.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv::device::cli {

namespace {

using namespace std::chrono_literals;

// The host gives the user 60 s and the whole approval 90 s; wait a little longer
// so its refusal, not our timeout, is what the user sees.
constexpr DeviceConnection::Millis kDecisionTimeout = 100s;

std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The information every session opens with; the host reads only the name.
void sendDeviceInfo(DeviceConnection& connection, const DeviceIdentity& device) {
    const std::string info = writeJson(Json{{"name", device.name}, {"os", device.os}});
    connection.sendMessage(msg::kDeviceInfo, asBytes(info));
}

}  // namespace

int pairCommand(const Arguments& arguments) {
    const Endpoint endpoint = endpointArgument(arguments.at(0));
    const std::uint16_t port = endpoint.portOr(kDefaultPort);
    const std::filesystem::path dir = deviceConfigDir();
    const DeviceProfile profile = DeviceProfile::loadOrCreate(dir);
    if (profile.created())
        std::cout << "Created the identity of this device (" << profile.identity().id << ").\n";

    DeviceConnection connection = openConnection(endpoint.host, port);
    bool codeShown = false;
    PairingOutcome outcome;
    try {
        outcome = pair(
            connection, profile.identity(),
            [&](const std::string& code) {
                std::cout << "Code: " << formatCode(code)
                          << " \u2014 confirm it matches the code on the host\n"
                          << "Waiting for the decision on the host (up to "
                          << kDecisionTimeout.count() / 1000 << " s)..." << std::endl;
                codeShown = true;
            },
            kAnswerTimeout, kDecisionTimeout);
    } catch (const ProtocolError& e) {
        if (std::string(e.what()) == "timeout") {
            throw CommandError(
                codeShown ? "No decision from the host within " +
                                std::to_string(kDecisionTimeout.count() / 1000) + " seconds."
                          : "The host did not answer within " +
                                std::to_string(kAnswerTimeout.count() / 1000) + " seconds.");
        }
        throw;
    }
    if (outcome.hostId.empty() || utf16Length(outcome.hostId) > 64)
        throw CommandError("The host sent no valid host id; pairing was not stored.");

    // Keep the secret before anything else can fail: the host stored this
    // device before it said "pair-ok".
    {
        FolderLock lock(dir);
        PairedHosts store = PairedHosts::load(dir);
        store.add(PairedHost{outcome.hostId, outcome.hostName, endpoint.host, port,
                             outcome.pairedSecret, nowMillis()});
        store.save();
    }
    std::cout << "Paired with " << (outcome.hostName.empty() ? outcome.hostId : outcome.hostName)
              << std::endl;

    // Complete the session opening politely, then leave. Any failure here does
    // not undo the pairing, so it is not reported as one.
    try {
        sendDeviceInfo(connection, profile.identity());
        connection.receiveMessage(2s);
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace qv::device::cli
