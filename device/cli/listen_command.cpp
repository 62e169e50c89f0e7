#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "device/cli/arguments.h"
#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/session.h"
#include "device/wav_writer.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"
#include "qv_opus.h"

namespace qv::device::cli {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

volatile std::sig_atomic_t interrupted = 0;

struct ListenArguments {
    std::string host;
    std::optional<std::int64_t> seconds;
    std::string wav;
    bool pcm = false;
};

ListenArguments listenArguments(const Arguments& arguments) {
    ListenArguments parsed{arguments.at(0), {}, {}, false};
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--pcm") {
            parsed.pcm = true;
        } else if (option == "--seconds" && hasValue) {
            parsed.seconds = integerArgument(option, arguments[++i], true);
        } else if (option == "--wav" && hasValue) {
            parsed.wav = arguments[++i];
        } else {
            throw UsageError("listen: unknown or incomplete option " + option);
        }
    }
    return parsed;
}

struct DecoderRelease {
    void operator()(qv_opus_handle* h) const { qv_opus_dec_destroy(h); }
};

// The level of 16-bit samples in dB below full scale.
double levelDb(double sumOfSquares, std::size_t count) {
    if (count == 0 || sumOfSquares <= 0)
        return -120;
    return 20 * std::log10(std::sqrt(sumOfSquares / double(count)) / 32768.0);
}

}  // namespace

// Listens to the PC's sound: asks for Opus (or PCM), decodes it, shows the
// level and packet rate each second, and writes it to a WAV file if asked.
int listenCommand(const Arguments& arguments) {
    const ListenArguments options = listenArguments(arguments);
    Session session = openSession(options.host);
    const char* request = options.pcm ? R"({"codecs":[]})" : R"({"codecs":["opus"]})";
    session.connection.sendMessage(msg::kAudioStart, asBytes(std::string_view(request)));
    const ControlMessage format = awaitMessage(session.connection, msg::kAudioFormat, "the sound");
    if (format.payload.size() != 6)
        throw CommandError("The host's audio format is not understood.");
    const std::uint8_t* f = format.payload.data();
    const int rate = f[0] | (f[1] << 8) | (f[2] << 16) | (f[3] << 24);
    const int channels = f[4];
    const bool opus = f[5] == 1;
    if (rate <= 0 || channels <= 0)
        throw CommandError("The host's audio format is not understood.");
    std::cout << "Listening: " << rate << " Hz, " << channels << " channel(s), "
              << (opus ? "Opus" : "PCM") << ". Ctrl-C stops." << std::endl;

    std::unique_ptr<qv_opus_handle, DecoderRelease> decoder;
    if (opus) {
        decoder.reset(qv_opus_dec_create(rate, channels));
        if (!decoder)
            throw CommandError("Opus cannot be decoded here.");
    }
    std::unique_ptr<WavWriter> wav;
    if (!options.wav.empty())
        wav = std::make_unique<WavWriter>(options.wav, rate, channels);

    interrupted = 0;
    std::signal(SIGINT, [](int) { interrupted = 1; });
    const auto end = options.seconds ? Clock::now() + std::chrono::seconds(*options.seconds)
                                     : Clock::time_point::max();
    auto nextLine = Clock::now() + 1s;
    std::size_t packets = 0, totalPackets = 0, samples = 0;
    double squares = 0;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(rate / 50 * channels));  // 20 ms
    while (!interrupted && Clock::now() < end) {
        std::optional<ControlMessage> message;
        try {
            message = session.connection.receiveMessage(100ms);
            if (!message || message->type == msg::kHostDisconnect)
                throw CommandError("The host ended the connection.");
        } catch (const ProtocolError& e) {
            if (std::string(e.what()) != "timeout")
                throw;
        }
        if (message && message->type == msg::kAudioData) {
            std::span<const std::int16_t> decoded;
            if (opus) {
                const int frames = qv_opus_decode(decoder.get(), message->payload.data(),
                                                  int(message->payload.size()), pcm.data(),
                                                  int(pcm.size()) / channels);
                if (frames > 0)
                    decoded = {pcm.data(), std::size_t(frames * channels)};
            } else {
                // Little-endian samples, copied out of the byte buffer.
                const std::size_t count = message->payload.size() / 2;
                if (pcm.size() < count)
                    pcm.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint8_t* at = message->payload.data() + 2 * i;
                    pcm[i] = static_cast<std::int16_t>(at[0] | (at[1] << 8));
                }
                decoded = {pcm.data(), count};
            }
            for (const std::int16_t s : decoded)
                squares += double(s) * s;
            samples += decoded.size();
            if (wav)
                wav->write(decoded);
            ++packets;
            ++totalPackets;
        }
        if (Clock::now() >= nextLine) {
            std::printf("%zu packets/s, level %.1f dBFS\n", packets, levelDb(squares, samples));
            std::fflush(stdout);
            packets = samples = 0;
            squares = 0;
            nextLine += 1s;
        }
    }
    std::signal(SIGINT, SIG_DFL);
    session.connection.sendMessage(msg::kAudioStop);
    if (wav)
        wav->finish();
    std::cout << "Received " << totalPackets << " audio packet(s)"
              << (options.wav.empty() ? "" : ", written to " + options.wav) << "." << std::endl;
    return 0;
}

}  // namespace qv::device::cli
