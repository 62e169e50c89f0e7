#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "device/audio_decoder.h"
#include "device/cli/arguments.h"
#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/session.h"
#include "device/wav_writer.h"
#include "protocol/message_type.h"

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
    const ControlMessage formatMessage =
        awaitMessage(session.connection, msg::kAudioFormat, "the sound");
    AudioDecoder decoder;
    std::optional<AudioDecoder::Format> format;
    try {
        format = decoder.setFormat(formatMessage.payload.span());
    } catch (const std::runtime_error& e) {
        throw CommandError(std::string("The sound cannot be played: ") + e.what() + ".");
    }
    if (!format)
        throw CommandError("The host's audio format is not understood.");
    const int rate = format->rate;
    const int channels = format->channels;
    std::cout << "Listening: " << rate << " Hz, " << channels << " channel(s), "
              << (format->opus ? "Opus" : "PCM") << ". Ctrl-C stops." << std::endl;

    std::unique_ptr<WavWriter> wav;
    if (!options.wav.empty())
        wav = std::make_unique<WavWriter>(options.wav, rate, channels);

    interrupted = 0;
    std::signal(SIGINT, [](int) { interrupted = 1; });
    // N seconds of sound: counted from the first packet once one came (the
    // host's capture takes a moment to start), else from now.
    auto end = options.seconds ? Clock::now() + std::chrono::seconds(*options.seconds)
                               : Clock::time_point::max();
    bool firstArrived = false;
    auto nextLine = Clock::now() + 1s;
    std::size_t packets = 0, totalPackets = 0, samples = 0;
    double squares = 0;
    while (!interrupted && Clock::now() < end) {
        const std::optional<ControlMessage> message = nextMessage(session.connection, 100ms);
        if (message && message->type == msg::kAudioData) {
            if (!firstArrived && options.seconds)
                end = Clock::now() + std::chrono::seconds(*options.seconds);
            firstArrived = true;
            const std::span<const std::int16_t> decoded = decoder.decode(message->payload.span());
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
