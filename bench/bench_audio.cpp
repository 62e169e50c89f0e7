// Sound latency on this machine: tone bursts are played into the host's sound
// server while a paired device listens over loopback as Opus; each burst's
// onset is timed from the moment the server plays it (and, as an upper bound,
// from the moment it was handed to the server) to the moment the device has
// decoded it. Also the host's CPU per second of sound, next to what encoding
// that second alone costs with the same Opus library in this process.
//
//   bench_audio HOST:PORT HOST_PID [BURSTS]
//
// PULSE_SERVER names the host's sound server; the device folder comes from
// QUORLAVEN_DEVICE_HOME, as for quorlaven-device.
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_session.h"
#include "bench/process_cpu.h"
#include "device/audio_decoder.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"
#include "qv_opus.h"

namespace {

using namespace std::chrono_literals;
using namespace qv;
using namespace qv::device;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kChunk = kRate / 100;  // 10 ms of frames
constexpr int kBurstEvery = 50;      // chunks: a burst every 500 ms
constexpr int kBurstLength = 10;     // chunks: 100 ms of tone

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::size_t(p * double(values.size() - 1))];
}

// Plays silence with 1 kHz bursts on the default output and notes when the
// server plays each burst's first sample.
class BurstPlayer {
public:
    explicit BurstPlayer(int bursts) : bursts_(bursts) {
        const pa_sample_spec pcm{PA_SAMPLE_S16LE, kRate, 2};
        pa_buffer_attr buffer{};
        buffer.maxlength = std::uint32_t(-1);
        buffer.tlength = std::uint32_t(pa_usec_to_bytes(20'000, &pcm));
        buffer.prebuf = std::uint32_t(-1);
        buffer.minreq = std::uint32_t(-1);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "bench_audio", PA_STREAM_PLAYBACK, nullptr, "bursts", &pcm,
                                nullptr, &buffer, &error);
        if (!stream_)
            throw std::runtime_error(std::string("no sound server: ") + pa_strerror(error));
        thread_ = std::thread([this] { run(); });
    }
    ~BurstPlayer() {
        stop_ = true;
        thread_.join();
        pa_simple_free(stream_);
    }
    std::vector<Clock::time_point> onsets() {
        std::lock_guard lock(mutex_);
        return onsets_;
    }
    std::vector<Clock::time_point> handedOver() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    bool done() const { return done_; }

private:
    void run() {
        std::vector<std::int16_t> chunk(kChunk * 2);
        for (int c = 0; !stop_ && c < (bursts_ + 1) * kBurstEvery; ++c) {
            const int inBurst = c % kBurstEvery;
            const bool tone = c >= kBurstEvery && inBurst < kBurstLength;
            for (int i = 0; i < kChunk; ++i) {
                const double t = double(inBurst * kChunk + i) / kRate;
                const auto v = std::int16_t(tone ? 16000 * std::sin(2 * M_PI * 1000 * t) : 0);
                chunk[2 * i] = chunk[2 * i + 1] = v;
            }
            int error = 0;
            const auto writing = Clock::now();
            if (pa_simple_write(stream_, chunk.data(), chunk.size() * 2, &error) < 0)
                break;
            if (tone && inBurst == 0) {
                // The chunk's first sample plays once everything before it has.
                const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
                const auto played = Clock::now() + std::chrono::microseconds(latency) - 10ms;
                std::lock_guard lock(mutex_);
                onsets_.push_back(played);
                written_.push_back(writing);
            }
        }
        done_ = true;
    }

    int bursts_;
    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> done_ = false;
    std::mutex mutex_;
    std::vector<Clock::time_point> onsets_;
    std::vector<Clock::time_point> written_;
};

// CPU seconds this process spends encoding `seconds` of a tone, 10 ms at a
// time, with the host's own Opus settings.
double encodingCpu(int seconds) {
    qv_opus_handle* encoder = qv_opus_enc_create(kRate, 2, 128000);
    if (!encoder)
        throw std::runtime_error("no Opus encoder");
    std::vector<std::int16_t> frame(kChunk * 2);
    std::vector<std::uint8_t> packet(1500);
    const double before = bench::processCpuSeconds(getpid());
    for (int c = 0; c < seconds * 100; ++c) {
        for (int i = 0; i < kChunk; ++i)
            frame[2 * i] = frame[2 * i + 1] =
                std::int16_t(16000 * std::sin(2 * M_PI * 1000 * double(c * kChunk + i) / kRate));
        qv_opus_encode(encoder, frame.data(), kChunk, packet.data(), int(packet.size()));
    }
    const double spent = bench::processCpuSeconds(getpid()) - before;
    qv_opus_enc_destroy(encoder);
    return spent;
}

int run(const std::string& endpoint, int hostPid, int bursts) {
    DeviceConnection connection = bench::openPairedSession(endpoint);

    connection.sendMessage(msg::kAudioStart, asBytes(std::string_view(R"({"codecs":["opus"]})")));
    AudioDecoder decoder;
    while (!decoder.format()) {
        auto m = connection.receiveMessage(5s);
        if (!m)
            throw std::runtime_error("the host closed the connection");
        if (m->type == msg::kAudioFormat && !decoder.setFormat(m->payload.span()))
            throw std::runtime_error("unknown audio format");
    }
    if (!decoder.format()->opus)
        throw std::runtime_error("the host offers no Opus");

    BurstPlayer player(bursts);
    const double cpuBefore = bench::processCpuSeconds(hostPid);
    const auto started = Clock::now();
    std::vector<Clock::time_point> heard;
    bool loud = false;
    while (!player.done()) {
        std::optional<ControlMessage> m;
        try {
            m = connection.receiveMessage(200ms);
        } catch (const ProtocolError&) {
            continue;
        }
        if (!m)
            throw std::runtime_error("the host closed the connection");
        if (m->type != msg::kAudioData)
            continue;
        const auto now = Clock::now();
        const auto samples = decoder.decode(m->payload.span());
        const std::size_t frames = samples.size() / 2;
        for (std::size_t i = 0; i < frames; ++i) {
            const bool sound = std::abs(samples[2 * i]) > 4000;
            if (sound && !loud) {
                // This frame was decoded at the packet's arrival, less what follows it.
                heard.push_back(now - std::chrono::microseconds((frames - i) * 1'000'000 / kRate));
                loud = true;
            }
            // A burst ends after 100 ms; 20 ms of quiet re-arms the detector.
            if (!sound && loud && i + 1 == frames)
                loud = std::all_of(samples.begin(), samples.end(),
                                   [](std::int16_t s) { return std::abs(s) > 100; });
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = bench::processCpuSeconds(hostPid) - cpuBefore;
    connection.sendMessage(msg::kAudioStop);

    // Each burst against the first onset heard after it (within a burst's spacing).
    auto latencies = [&](const std::vector<Clock::time_point>& from) {
        std::vector<double> out;
        for (const auto& onset : from) {
            const auto match = std::find_if(heard.begin(), heard.end(), [&](const auto& h) {
                return h > onset - 5ms && h < onset + 400ms;
            });
            if (match != heard.end())
                out.push_back(std::chrono::duration<double, std::milli>(*match - onset).count());
        }
        return out;
    };
    const auto played = latencies(player.onsets());
    const auto handed = latencies(player.handedOver());
    std::printf(
        "sound onset, played by the server -> decoded on the device: p50 %.1f ms, p95 "
        "%.1f ms (%zu of %d bursts)\n",
        percentile(played, 0.5), percentile(played, 0.95), played.size(), bursts);
    std::printf(
        "sound onset, handed to the server -> decoded on the device: p50 %.1f ms, p95 "
        "%.1f ms\n",
        percentile(handed, 0.5), percentile(handed, 0.95));
    const double reference = encodingCpu(10) / 10;
    std::printf(
        "host CPU: %.2f %% of a core while streaming (%.1f s of sound); Opus encoding "
        "alone: %.2f %%; ratio %.2fx\n",
        100 * cpu / seconds, seconds, 100 * reference, cpu / seconds / reference);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_audio HOST:PORT HOST_PID [BURSTS]\n");
        return 2;
    }
    try {
        return run(argv[1], std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 40);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_audio: %s\n", e.what());
        return 1;
    }
}
