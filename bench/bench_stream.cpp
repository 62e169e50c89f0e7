// End-to-end picture stream on this machine: a paired device watches the real
// host for a while and reports what arrived and what it cost the host.
//
//   bench_stream HOST:PORT SECONDS HOST_PID [START_JSON]
//
// Prints one line per figure: pictures decoded per second, capture-to-decoded
// latency (median and 95th percentile), the host's CPU milliseconds per frame
// (from /proc), datagrams per frame and the parity share of them, and, when
// QV_LOOP_STALL_FILE names the host's stall monitor file, the longest delay
// of the host's event loop. The device
// folder comes from QUORLAVEN_DEVICE_HOME, as for quorlaven-device.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_session.h"
#include "bench/process_cpu.h"
#include "device/cli/input_actions.h"
#include "device/config_files.h"
#include "device/device_profile.h"
#include "device/handshake_client.h"
#include "device/paired_hosts.h"
#include "device/stream_viewer.h"
#include "protocol/media_datagram.h"
#include "protocol/message_type.h"

namespace {

using namespace std::chrono_literals;
using namespace qv;
using namespace qv::device;
using qv::bench::processCpuSeconds;

// The host's streaming layer: its event loop and the UDP endpoint's threads.
// Everything else in the process captures and encodes (the capture worker,
// the encoder's threads).
const std::set<std::string> kStreamingThreads = {"quorlaven_host", "qvhc-udp-send",
                                                 "qvhc-udp-recv"};

// CPU seconds of the process's threads with one of these names.
double threadsCpuSeconds(int pid, const std::set<std::string>& names) {
    double total = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (!names.count(threadName))
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; fields >> field && i <= 15; ++i) {
            if (i == 14 || i == 15)
                ticks += std::stol(field);
        }
        total += double(ticks) / double(sysconf(_SC_CLK_TCK));
    }
    return total;
}

double percentile(std::vector<std::int64_t> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size())));
    return double(values[at]);
}

// Datagrams the host sends for a frame of `length` bytes, and how many of
// them carry parity.
std::pair<std::size_t, std::size_t> datagramsFor(std::size_t length) {
    const std::size_t pieces = (length + media::kPieceDataSize - 1) / media::kPieceDataSize;
    // A last group of a single piece goes without parity.
    const bool lonePiece = pieces % media::kParityGroupSize == 1;
    const std::size_t parity = media::parityGroups(pieces) - (lonePiece ? 1 : 0);
    return {pieces + parity, parity};
}

std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The host's event loop, as its stall monitor wrote it (a line per second:
// wall-clock milliseconds and the second's longest delay in microseconds):
// the longest delay and the median of the seconds' longest, over the
// seconds that ended inside the measured span.
void printLoopStalls(const std::string& file, std::int64_t fromMs, std::int64_t toMs) {
    std::ifstream in(file);
    std::vector<std::int64_t> seconds;
    std::int64_t at = 0;
    std::int64_t longestUs = 0;
    while (in >> at >> longestUs) {
        if (at > fromMs + 1000 && at <= toMs)
            seconds.push_back(longestUs);
    }
    if (seconds.empty()) {
        std::printf("host event loop: no stall figures in %s\n", file.c_str());
        return;
    }
    std::printf("host event loop: longest stall %.1f ms, median of each second's longest %.1f ms\n",
                double(*std::max_element(seconds.begin(), seconds.end())) / 1000.0,
                percentile(seconds, 0.5) / 1000.0);
}

// A measured stretch of the stream: how long it took, and when by the wall
// clock (the host's stall monitor writes wall-clock times).
struct Stretch {
    double seconds = 0;
    std::int64_t fromWallMs = 0;
    std::int64_t toWallMs = 0;
};

// Runs the viewer for `seconds` with `counting` on.
Stretch measure(StreamViewer& viewer, int seconds, bool& counting) {
    Stretch stretch;
    counting = true;
    stretch.fromWallMs = wallMs();
    const auto began = std::chrono::steady_clock::now();
    viewer.runFor(std::chrono::seconds(seconds));
    stretch.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    stretch.toWallMs = wallMs();
    counting = false;
    return stretch;
}

// What a busy second device sends, as fast as the host takes it: it
// watches the same stream (so that its input and menu requests count), then
// types characters without a key in the layout, asks for the menu bar,
// subscribes to the app list and leaves it again, and sends an unlock
// attempt, reading whatever comes back between rounds.
void floodHost(const std::string& endpoint, const std::string& request, std::atomic<bool>& flooding,
               std::atomic<long>& sent) {
    DeviceConnection session = bench::openPairedSession(endpoint);
    const std::string start = request;
    session.sendMessage(msg::kStreamStart, Bytes(start.begin(), start.end()));
    const std::u32string text = U"съешь же ещё этих";
    const std::string menu = R"({"bar":true})";
    const std::u16string pin = u"1234";
    const Bytes pinBytes(reinterpret_cast<const std::uint8_t*>(pin.data()),
                         reinterpret_cast<const std::uint8_t*>(pin.data() + pin.size()));
    std::size_t next = 0;
    while (flooding) {
        for (const bool down : {true, false}) {
            const cli::InputMessage key =
                cli::keyMessage(cli::keysymOf(text[next % text.size()]), down);
            session.sendMessage(key.type, key.payload);
        }
        ++next;
        session.sendMessage(msg::kMenuRequest, Bytes(menu.begin(), menu.end()));
        session.sendMessage(msg::kAppsSubscribe, Bytes{1});
        session.sendMessage(msg::kAppsSubscribe, Bytes{0});
        session.sendMessage(msg::kUnlockRequest, pinBytes);
        sent += 6;
        // Drain what the host sends it (pictures over TCP, menus, lists).
        const auto until = std::chrono::steady_clock::now() + 10ms;
        while (std::chrono::steady_clock::now() < until) {
            try {
                if (!session.receiveMessage(2ms))
                    return;
            } catch (const std::exception&) {
            }
        }
    }
    session.sendMessage(msg::kStreamStop);
}

int run(const std::string& endpoint, int seconds, int hostPid, const std::string& request) {
    const auto colon = endpoint.rfind(':');
    const std::string address = endpoint.substr(0, colon);
    const auto port = std::uint16_t(std::stoi(endpoint.substr(colon + 1)));
    const auto dir = deviceConfigDir();
    const std::optional<DeviceProfile> profile = DeviceProfile::load(dir);
    const PairedHosts hosts = PairedHosts::load(dir);
    if (!profile || hosts.hosts().empty())
        throw std::runtime_error("pair this device first");
    DeviceConnection connection = DeviceConnection::open(address, port, 2s);
    reconnect(connection, profile->identity().id, profile->identity().signingKey,
              hosts.hosts().front().secret, 2s);
    exchangeInformation(connection, Json{{"name", "bench"}}, 2s);

    std::size_t frames = 0, datagrams = 0, parity = 0, udpFrames = 0;
    bool counting = false;
    StreamViewer::Options options;
    options.request = Json::parse(request);
    StreamViewer::Handlers handlers;
    handlers.frame = [&](const ReceivedFrame& frame) {
        if (!counting || frame.route != MediaRoute::Udp)
            return;
        const auto [all, extra] =
            datagramsFor(VideoPacket::kHeaderSize + frame.packet.annexB.size());
        datagrams += all;
        parity += extra;
        udpFrames += 1;
    };
    handlers.picture = [&](const DecodedPicture&, MediaRoute) {
        if (counting)
            frames += 1;
    };
    StreamViewer viewer(connection, options, handlers);
    viewer.start();
    // Settle: the UDP path is set up and the encoder warmed up.
    viewer.runUntil([&] { return viewer.udpState() == UdpState::Ready; }, 5s);
    viewer.runFor(2s);
    viewer.takeLatencies();

    const double cpuBefore = processCpuSeconds(hostPid);
    const double streamingBefore = threadsCpuSeconds(hostPid, kStreamingThreads);
    const Stretch unloaded = measure(viewer, seconds, counting);
    const double elapsed = unloaded.seconds;
    const double cpu = processCpuSeconds(hostPid) - cpuBefore;
    const double streaming = threadsCpuSeconds(hostPid, kStreamingThreads) - streamingBefore;
    const double capture = cpu - streaming;
    const LatencySamples latencies = viewer.takeLatencies();
    const ViewerStats stats = viewer.stats();

    std::printf("pictures decoded: %.1f fps (%zu in %.1f s), over UDP: %zu frames\n",
                double(frames) / elapsed, frames, elapsed, udpFrames);
    std::printf("capture-to-decoded latency: median %.1f ms, p95 %.1f ms\n",
                percentile(latencies.decoded, 0.5) / 1000.0,
                percentile(latencies.decoded, 0.95) / 1000.0);
    // Where the time goes: up to the whole frame at the device, then decoding.
    std::printf("capture-to-received latency: median %.1f ms, p95 %.1f ms\n",
                percentile(latencies.received, 0.5) / 1000.0,
                percentile(latencies.received, 0.95) / 1000.0);
    std::printf("host CPU: %.2f ms per frame (%.0f %% of one core)\n",
                frames ? cpu * 1000.0 / double(frames) : 0.0, cpu * 100.0 / elapsed);
    std::printf(
        "host CPU split: capture and encode %.2f ms per frame, streaming %.2f ms "
        "(whole host / capture and encode: %.2fx)\n",
        frames ? capture * 1000.0 / double(frames) : 0.0,
        frames ? streaming * 1000.0 / double(frames) : 0.0, capture > 0 ? cpu / capture : 0.0);
    std::printf(
        "datagrams per frame: %.1f, parity share %.1f %%, pieces lost %llu, recovered %llu\n",
        udpFrames ? double(datagrams) / double(udpFrames) : 0.0,
        datagrams ? 100.0 * double(parity) / double(datagrams) : 0.0,
        static_cast<unsigned long long>(stats.piecesLost),
        static_cast<unsigned long long>(stats.piecesRecovered));
    const char* stallFile = std::getenv("QV_LOOP_STALL_FILE");
    if (stallFile)
        printLoopStalls(stallFile, unloaded.fromWallMs, unloaded.toWallMs);

    // The same stream while a second session of the device floods the host.
    const double unloadedFps = double(frames) / elapsed;
    frames = 0;
    std::atomic<bool> flooding{true};
    std::atomic<long> floodSent{0};
    std::thread flood([&] { floodHost(endpoint, request, flooding, floodSent); });
    viewer.runFor(1s);
    const Stretch loaded = measure(viewer, seconds, counting);
    const double loadedElapsed = loaded.seconds;
    flooding = false;
    flood.join();
    viewer.stop();
    const double loadedFps = double(frames) / loadedElapsed;
    std::printf(
        "while a second session floods (%.0f messages/s: keys without a key in the layout, "
        "menu requests, app-list subscriptions, unlock attempts):\n",
        double(floodSent) / loadedElapsed);
    std::printf("  pictures decoded: %.1f fps, %.0f %% of the unloaded rate\n", loadedFps,
                unloadedFps > 0 ? 100.0 * loadedFps / unloadedFps : 0.0);
    if (stallFile)
        printLoopStalls(stallFile, loaded.fromWallMs, loaded.toWallMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_stream HOST:PORT SECONDS HOST_PID [START_JSON]\n");
        return 2;
    }
    try {
        return run(argv[1], std::atoi(argv[2]), std::atoi(argv[3]),
                   argc > 4 ? argv[4]
                            : R"({"maxWidth":1920,"maxHeight":1080,"fps":60,)"
                              R"("bitrate":20000000,"maxBitrate":20000000})");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stream: %s\n", e.what());
        return 1;
    }
}
