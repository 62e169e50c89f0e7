// quorlaven-device: pairs this machine with Quorlaven hosts on the local
// network and reconnects to them, as a phone would.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>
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
#include "device/png_writer.h"
#include "device/stream_recorder.h"
#include "device/stream_viewer.h"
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
    "  view HOST[:PORT] [OPTIONS]\n"
    "                       watch the host's screen; options:\n"
    "      --snapshot FILE.png   write the first picture as PNG and stop\n"
    "      --record FILE         record the stream (.h264, .hevc or .mp4)\n"
    "      --seconds N           stop after N seconds (default: at Ctrl-C)\n"
    "      --stats               show frame rate, bit rate, losses and latency each second\n"
    "      --hevc                accept HEVC as well as H.264\n"
    "      --max-width N, --fps N, --bitrate N (bit/s), --display ID\n"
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

// Arguments that do not make sense: reported with a pointer to the usage.
struct UsageError : std::runtime_error {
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

// ---- view ---------------------------------------------------------------------------

// The host has this long to answer the start request, and a snapshot this long
// to get its picture when no --seconds says otherwise.
constexpr DeviceConnection::Millis kStartTimeout = 10s;
constexpr DeviceConnection::Millis kSnapshotTimeout = 10s;
// Latency samples kept for the closing summary.
constexpr std::size_t kSummarySamples = 1'000'000;

volatile std::sig_atomic_t interrupted = 0;

struct ViewArguments {
    std::string host;
    std::optional<std::filesystem::path> snapshot;
    std::optional<std::filesystem::path> record;
    std::optional<std::int64_t> seconds;
    bool stats = false;
    bool hevc = false;
    std::optional<std::int64_t> maxWidth;
    std::optional<std::int64_t> fps;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> display;
};

std::int64_t integerArgument(const std::string& option, const std::string& text, bool positive) {
    std::size_t used = 0;
    std::int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || (positive && value <= 0))
        throw UsageError(option + " takes " + (positive ? "a positive whole number" : "a number") +
                         ", not \"" + text + "\".");
    return value;
}

ViewArguments parseViewArguments(const std::vector<std::string>& args) {
    ViewArguments parsed;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            if (!parsed.host.empty())
                throw UsageError("view takes one host, not \"" + parsed.host + "\" and \"" + arg +
                                 "\".");
            parsed.host = arg;
            continue;
        }
        if (arg == "--stats") {
            parsed.stats = true;
            continue;
        }
        if (arg == "--hevc") {
            parsed.hevc = true;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError(arg == "--snapshot" || arg == "--record" || arg == "--seconds" ||
                                     arg == "--max-width" || arg == "--fps" || arg == "--bitrate" ||
                                     arg == "--display"
                                 ? arg + " needs a value."
                                 : "Unknown option " + arg + ".");
        const std::string& value = args[++i];
        if (arg == "--snapshot") {
            parsed.snapshot = value;
        } else if (arg == "--record") {
            if (!StreamRecorder::formatFor(value))
                throw UsageError("--record writes .h264, .hevc or .mp4 files, not \"" + value +
                                 "\".");
            parsed.record = value;
        } else if (arg == "--seconds") {
            parsed.seconds = integerArgument(arg, value, true);
        } else if (arg == "--max-width") {
            parsed.maxWidth = integerArgument(arg, value, true);
        } else if (arg == "--fps") {
            parsed.fps = integerArgument(arg, value, true);
        } else if (arg == "--bitrate") {
            parsed.bitrate = integerArgument(arg, value, true);
        } else if (arg == "--display") {
            parsed.display = integerArgument(arg, value, false);
        } else {
            throw UsageError("Unknown option " + arg + ".");
        }
    }
    if (parsed.host.empty())
        throw UsageError("view needs a host.");
    if (parsed.snapshot && parsed.record)
        throw UsageError("--snapshot and --record cannot be used together.");
    // A raw file holds one codec; only an HEVC-capable request can get HEVC.
    if (parsed.record) {
        const std::optional<VideoCodec> raw = StreamRecorder::formatFor(*parsed.record)->rawCodec;
        if (raw == VideoCodec::Hevc && !parsed.hevc)
            throw UsageError("A .hevc recording needs --hevc.");
        if (raw == VideoCodec::H264 && parsed.hevc)
            throw UsageError("With --hevc the stream may be HEVC: record it to .hevc or .mp4.");
    }
    return parsed;
}

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

std::string codecTitle(VideoCodec codec) {
    return codec == VideoCodec::Hevc ? "HEVC" : "H.264";
}

// One line of figures for the time since the previous line.
struct StatsLine {
    ViewerStats last;
    Clock::time_point lastTime = Clock::now();

    std::string next(const ViewerStats& now, const LatencySamples& latencies) {
        const Clock::time_point time = Clock::now();
        const double seconds =
            std::max(1e-3, std::chrono::duration<double>(time - lastTime).count());
        const double fps = double(now.decoded - last.decoded) / seconds;
        const double bits =
            double((now.bytesTcp + now.bytesUdp) - (last.bytesTcp + last.bytesUdp)) * 8 / seconds;
        std::string line = "fps " + fixed(fps, 1) + ", " + fixed(bits / 1e6, 2) + " Mbit/s, udp " +
                           std::to_string(now.framesUdp - last.framesUdp) + " tcp " +
                           std::to_string(now.framesTcp - last.framesTcp) + ", pieces lost " +
                           std::to_string(now.piecesLost - last.piecesLost) + " recovered " +
                           std::to_string(now.piecesRecovered - last.piecesRecovered) +
                           ", decode errors " +
                           std::to_string(now.decodeErrors - last.decodeErrors);
        if (!latencies.decoded.empty())
            line += ", latency median " + fixed(median(latencies.received) / 1000, 1) +
                    " ms (decoded " + fixed(median(latencies.decoded) / 1000, 1) + " ms)";
        last = now;
        lastTime = time;
        return line;
    }
};

int viewCommand(const std::vector<std::string>& args) {
    const ViewArguments arguments = parseViewArguments(args);
    Session session = openSession(arguments.host);
    std::cout << "Connected to " << describeHost(session.host) << "." << std::endl;
    const Json services = session.hostInfo.value("services", Json::array());
    if (!services.is_array() ||
        std::find(services.begin(), services.end(), "screen") == services.end())
        throw CommandError("The host does not offer its screen.");

    StreamViewer::Options options;
    options.request =
        Json{{"codecs", arguments.hevc ? Json::array({"hevc", "h264"}) : Json::array({"h264"})}};
    if (arguments.maxWidth)
        options.request["maxWidth"] = *arguments.maxWidth;
    if (arguments.fps)
        options.request["fps"] = *arguments.fps;
    if (arguments.bitrate)
        options.request["bitrate"] = *arguments.bitrate;
    if (arguments.display)
        options.request["display"] = *arguments.display;

    std::unique_ptr<StreamRecorder> recorder;
    std::optional<VideoCodec> recordingCodec;
    bool snapshotWritten = false;
    StreamViewer::Handlers handlers;
    handlers.udp = [](UdpState state) {
        if (state == UdpState::Ready)
            std::cout << "Frames come over UDP." << std::endl;
        else if (state == UdpState::Failed)
            std::cout << "No answer over UDP: frames stay on TCP." << std::endl;
    };
    handlers.picture = [&](const DecodedPicture& picture, MediaRoute) {
        if (!arguments.snapshot || snapshotWritten)
            return;
        writePng(*arguments.snapshot, picture);
        snapshotWritten = true;
        std::cout << "Wrote " << arguments.snapshot->string() << " (" << picture.width << "x"
                  << picture.height << ")." << std::endl;
    };
    handlers.frame = [&](const ReceivedFrame& frame) {
        if (recorder && frame.verdict == FrameGate::Verdict::Decode)
            recorder->write(frame.packet.annexB, frame.packet.keyframe(), frame.packet.captureTime);
    };
    auto finishRecording = [&] {
        if (!recorder)
            return;
        recorder->finish();
        std::cout << "Recorded " << recorder->frames() << " frames ("
                  << fixed(double(recorder->bytes()) / 1e6, 2) << " MB) to "
                  << arguments.record->string() << "." << std::endl;
        recorder.reset();
    };
    bool streaming = false;  // past the first start reply
    handlers.started = [&](const Json& reply) {
        if (reply.contains("error")) {
            if (streaming)
                std::cout << "The host could not restart the capture (" << reply["error"].dump()
                          << "); waiting for it to try again." << std::endl;
            return;
        }
        const auto codec = videoCodecNamed(reply.value("codec", std::string()));
        if (!codec)
            return;
        std::cout << "Stream: " << codecTitle(*codec) << " " << reply.value("width", 0) << "x"
                  << reply.value("height", 0) << std::endl;
        if (recordingCodec && *codec != *recordingCodec) {
            std::cout << "The host switched the stream to " << codecTitle(*codec)
                      << "; the recording ends here." << std::endl;
            finishRecording();
        }
    };

    StreamViewer viewer(session.connection, options, handlers);
    std::signal(SIGINT, [](int) { interrupted = 1; });
    viewer.start();
    const auto startOutcome =
        viewer.runUntil([&] { return viewer.startReply() || interrupted; }, kStartTimeout);
    if (startOutcome == StreamViewer::Outcome::Ended)
        throw CommandError("The connection ended before the stream started: " + viewer.endReason() +
                           ".");
    if (interrupted)
        return kExitFailure;
    if (!viewer.startReply())
        throw CommandError("The host did not answer the stream start within " +
                           std::to_string(kStartTimeout.count() / 1000) + " seconds.");
    const Json reply = *viewer.startReply();
    if (reply.contains("error"))
        throw CommandError("The host could not start the stream (" +
                           (reply["error"].is_string() ? reply["error"].get<std::string>()
                                                       : reply["error"].dump()) +
                           ").");
    if (!viewer.codec())
        throw CommandError("The host started a stream this device cannot decode (" + reply.dump() +
                           ").");
    streaming = true;
    if (arguments.record) {
        try {
            recorder = StreamRecorder::create(*arguments.record, *viewer.codec(),
                                              reply.value("width", 0), reply.value("height", 0));
        } catch (const std::runtime_error& e) {
            throw CommandError(std::string("Cannot record: ") + e.what() + ".");
        }
        recordingCodec = viewer.codec();
        std::cout << "Recording to " << arguments.record->string() << "..." << std::endl;
    }

    // Figures each second from here, and the end on a second's mark, so that
    // --seconds N shows N lines.
    const Clock::time_point origin = Clock::now();
    const std::optional<Clock::time_point> limit =
        arguments.seconds    ? std::optional(origin + std::chrono::seconds(*arguments.seconds))
        : arguments.snapshot ? std::optional(origin + kSnapshotTimeout)
                             : std::nullopt;
    StatsLine statsLine;
    LatencySamples all;
    auto keep = [&](const LatencySamples& samples) {
        for (auto [from, to] : {std::pair{&samples.received, &all.received},
                                std::pair{&samples.decoded, &all.decoded}}) {
            const std::size_t room = kSummarySamples - std::min(kSummarySamples, to->size());
            to->insert(to->end(), from->begin(),
                       from->begin() + std::ptrdiff_t(std::min(room, from->size())));
        }
    };
    StreamViewer::Outcome outcome = StreamViewer::Outcome::TimedOut;
    Clock::time_point nextLine = origin + 1s;
    while (!interrupted && !(arguments.snapshot && snapshotWritten)) {
        const auto now = Clock::now();
        if (limit && now >= *limit)
            break;
        auto until = nextLine;
        if (limit)
            until = std::min(until, *limit);
        outcome = viewer.runUntil(
            [&] { return interrupted || (arguments.snapshot && snapshotWritten); },
            std::chrono::duration_cast<DeviceConnection::Millis>(until - now) + 1ms);
        if (outcome == StreamViewer::Outcome::Ended)
            break;
        if (Clock::now() >= nextLine) {
            nextLine += 1s;
            const LatencySamples samples = viewer.takeLatencies();
            keep(samples);
            if (arguments.stats)
                std::cout << statsLine.next(viewer.stats(), samples) << std::endl;
            else if (recorder)
                std::cout << "Recording: " << recorder->frames() << " frames, "
                          << fixed(double(recorder->bytes()) / 1e6, 2) << " MB" << std::endl;
        }
    }
    if (outcome != StreamViewer::Outcome::Ended) {
        try {
            viewer.stop();
        } catch (const std::exception&) {
            // Leaving anyway; the host notices the closed connection.
        }
    }
    keep(viewer.takeLatencies());
    finishRecording();

    const ViewerStats stats = viewer.stats();
    std::cout << "Received " << (stats.framesUdp + stats.framesTcp) << " frames (udp "
              << stats.framesUdp << ", tcp " << stats.framesTcp << "), decoded " << stats.decoded
              << ", decode errors " << stats.decodeErrors << ", pieces lost " << stats.piecesLost
              << " recovered " << stats.piecesRecovered;
    if (!all.decoded.empty())
        std::cout << "; latency median " << fixed(median(all.received) / 1000, 1)
                  << " ms to receive, " << fixed(median(all.decoded) / 1000, 1) << " ms to decode";
    std::cout << "." << std::endl;

    if (outcome == StreamViewer::Outcome::Ended)
        throw CommandError("The stream ended: " + viewer.endReason() + ".");
    if (arguments.snapshot && !snapshotWritten)
        throw CommandError(arguments.seconds
                               ? "No picture arrived within " + std::to_string(*arguments.seconds) +
                                     " seconds."
                               : "No picture arrived within " +
                                     std::to_string(kSnapshotTimeout.count() / 1000) + " seconds.");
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
    if (command == "view" && args.size() >= 2) {
        try {
            return viewCommand(args);
        } catch (const UsageError& e) {
            std::cerr << e.what() << " See `quorlaven-device help`.\n";
            return kExitUsage;
        }
    }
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
