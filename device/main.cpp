// quorlaven-device: pairs this machine with Quorlaven hosts on the local
// network and reconnects to them, as a phone would.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/config_files.h"
#include "device/device_connection.h"
#include "device/device_profile.h"
#include "device/endpoint.h"
#include "device/handshake_client.h"
#include "device/host_discovery.h"
#include "device/paired_hosts.h"
#include "protocol/byte_order.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace {

using namespace qv;
using namespace qv::device;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr DeviceConnection::Millis kConnectTimeout = 5s;
// The host answers each handshake step within its own 10-second read limit.
constexpr DeviceConnection::Millis kAnswerTimeout = 10s;
// The host gives the user 60 s and the whole approval 90 s; wait a little longer
// so its refusal, not our timeout, is what the user sees.
constexpr DeviceConnection::Millis kDecisionTimeout = 100s;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: quorlaven-device COMMAND\n"
    "\n"
    "  pair HOST[:PORT]     pair with a host; confirm the code it shows\n"
    "  connect HOST[:PORT]  reconnect to a paired host, show what it offers, ping it\n"
    "  clock HOST[:PORT]    round trip and clock offset from clock probes (also: ping)\n"
    "  discover             list the hosts found on the local network\n"
    "  hosts                list the paired hosts\n"
    "  forget HOST          forget a paired host (by id, name or address)\n"
    "\n"
    "HOST is a name or an address; write an IPv6 address with a port as [addr]:port.\n"
    "The default port is 47800. Files live in $QUORLAVEN_DEVICE_HOME, else\n"
    "$XDG_CONFIG_HOME/quorlaven-device, else ~/.config/quorlaven-device.\n";

// A failure to report to the user as it is, with a non-zero exit.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Endpoint endpointArgument(const std::string& text) {
    std::optional<Endpoint> endpoint = parseEndpoint(text);
    if (!endpoint)
        throw CommandError("\"" + text + "\" is not HOST[:PORT] (an IPv6 address with a port " +
                           "is written [addr]:port).");
    return *endpoint;
}

DeviceConnection openConnection(const std::string& host, std::uint16_t port) {
    try {
        return DeviceConnection::open(host, port, kConnectTimeout);
    } catch (const std::runtime_error& e) {
        throw CommandError("Cannot connect to " + formatEndpoint(host, port) + " (" + e.what() +
                           ").");
    }
}

std::string describeHost(const PairedHost& host) {
    return (host.name.empty() ? host.id : host.name) + " (" +
           formatEndpoint(host.address, host.port) + ")";
}

std::string localTime(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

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

// The one paired host that `text` names, and the port to use.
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

int pairCommand(const std::string& argument) {
    const Endpoint endpoint = endpointArgument(argument);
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

// An open, keyed session with a paired host, after the information exchange.
struct Session {
    DeviceConnection connection;
    PairedHost host;
    std::uint16_t port = 0;
    Json hostInfo;
};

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

// The next message of one of the wanted types; a notice or the end of the
// connection is reported to the user.
ControlMessage awaitMessage(DeviceConnection& connection, std::uint8_t wanted, const char* what) {
    const auto deadline = Clock::now() + kAnswerTimeout;
    while (true) {
        const auto left =
            std::chrono::duration_cast<DeviceConnection::Millis>(deadline - Clock::now());
        std::optional<ControlMessage> message;
        try {
            message = connection.receiveMessage(std::max(left, DeviceConnection::Millis(0)));
        } catch (const ProtocolError& e) {
            if (std::string(e.what()) == "timeout")
                throw CommandError(std::string("Connected, but the host did not answer the ") +
                                   what + " within " +
                                   std::to_string(kAnswerTimeout.count() / 1000) + " seconds.");
            throw;
        }
        if (!message)
            throw CommandError(std::string("The host closed the connection before answering the ") +
                               what + ".");
        if (message->type == msg::kHostDisconnect)
            throw CommandError("The host ended the connection.");
        if (message->type == wanted)
            return *message;
    }
}

int connectCommand(const std::string& argument) {
    Session session = openSession(argument);
    std::cout << "Connected to " << describeHost(session.host) << ".\n"
              << "Host information: " << session.hostInfo.dump(2) << "\n";
    const Clock::time_point pingSent = Clock::now();
    session.connection.sendMessage(msg::kPing);
    awaitMessage(session.connection, msg::kPong, "ping");
    const double millis =
        std::chrono::duration<double, std::milli>(Clock::now() - pingSent).count();
    char roundTrip[32];
    std::snprintf(roundTrip, sizeof roundTrip, "%.2f", millis);
    std::cout << "Ping round trip: " << roundTrip << " ms" << std::endl;
    return 0;
}

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Clock probes: the round trip, and how far the host's clock is ahead of ours
// (judged at the middle of the round trip, from the probe with the shortest one).
int clockCommand(const std::string& argument) {
    constexpr int kProbes = 5;
    Session session = openSession(argument);
    std::int64_t bestRoundTrip = 0;
    std::int64_t bestOffset = 0;
    for (int i = 0; i < kProbes; ++i) {
        const std::int64_t sent = nowMicros();
        Bytes probe;
        appendLittleEndian64(probe, sent);
        session.connection.sendMessage(msg::kClockProbe, probe);
        const ControlMessage reply =
            awaitMessage(session.connection, msg::kClockReply, "clock probe");
        const std::int64_t received = nowMicros();
        if (reply.payload.size() != 16 || readLittleEndian64(reply.payload.data()) != sent)
            throw CommandError("The host's clock reply does not match the probe.");
        const std::int64_t hostTime = readLittleEndian64(reply.payload.data() + 8);
        const std::int64_t roundTrip = received - sent;
        const std::int64_t offset = hostTime - (sent + received) / 2;
        std::cout << "probe " << (i + 1) << ": round trip " << roundTrip << " us, host clock "
                  << (offset >= 0 ? "+" : "") << offset << " us\n";
        if (i == 0 || roundTrip < bestRoundTrip) {
            bestRoundTrip = roundTrip;
            bestOffset = offset;
        }
    }
    std::cout << "Best round trip " << bestRoundTrip << " us; the host's clock is "
              << (bestOffset >= 0 ? "+" : "") << bestOffset << " us from this device's."
              << std::endl;
    return 0;
}

int discoverCommand() {
    std::cout << "Looking for hosts on the local network..." << std::endl;
    std::vector<DiscoveredHost> found;
    try {
        found = discoverHosts(3s);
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

int hostsCommand() {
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

int forgetCommand(const std::string& argument) {
    const std::filesystem::path dir = deviceConfigDir();
    FolderLock lock(dir);
    PairedHosts store = PairedHosts::load(dir);
    const PairedHost host = resolvePairedHost(store, argument).first;
    store.remove(host.id);
    store.save();
    std::cout << "Forgot " << describeHost(host)
              << ". The host lists this device until it is removed there too.\n";
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string& command = args[0];
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "hosts" && args.size() == 1)
        return hostsCommand();
    if (command == "discover" && args.size() == 1)
        return discoverCommand();
    if (args.size() == 2) {
        if (command == "pair")
            return pairCommand(args[1]);
        if (command == "connect")
            return connectCommand(args[1]);
        if (command == "clock" || command == "ping")
            return clockCommand(args[1]);
        if (command == "forget")
            return forgetCommand(args[1]);
    }
    std::cerr << kUsage;
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const HandshakeRefused& e) {
        const std::string reason = e.what();
        if (reason == "pair-denied")
            std::cerr << "The host refused pairing (pair-denied).\n";
        else if (reason == "unknown")
            std::cerr << "The host does not know this device (unknown); pair again.\n";
        else
            std::cerr << "The host refused (" << reason << ").\n";
    } catch (const CommandError& e) {
        std::cerr << e.what() << "\n";
    } catch (const ProtocolError& e) {
        const std::string reason = e.what();
        if (reason == "closed")
            std::cerr << "The host closed the connection without an answer.\n";
        else if (reason == "timeout")
            std::cerr << "The host did not answer within "
                      << std::to_string(kAnswerTimeout.count() / 1000) << " seconds.\n";
        else
            std::cerr << "The handshake failed (" << reason << ").\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
    return kExitFailure;
}
