#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "device/audio_decoder.h"
#include "device/audio_player.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/paired_host_lookup.h"
#include "device/cli/session.h"
#include "device/cli/stats_line.h"
#include "device/cli/text_format.h"
#include "device/cli/view_arguments.h"
#include "device/cli/window_viewing.h"
#include "device/png_writer.h"
#include "device/stream_recorder.h"
#include "device/stream_viewer.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The host has this long to answer the start request, and a snapshot this long
// to get its picture when no --seconds says otherwise.
constexpr DeviceConnection::Millis kStartTimeout = 10s;
constexpr DeviceConnection::Millis kSnapshotTimeout = 10s;
// Latency samples kept for the closing summary.
constexpr std::size_t kSummarySamples = 1'000'000;

volatile std::sig_atomic_t interrupted = 0;

std::string codecTitle(VideoCodec codec) {
    return codec == VideoCodec::Hevc ? "HEVC" : "H.264";
}

Json streamRequest(const ViewArguments& arguments) {
    Json request =
        Json{{"codecs", arguments.hevc ? Json::array({"hevc", "h264"}) : Json::array({"h264"})}};
    if (arguments.maxWidth)
        request["maxWidth"] = *arguments.maxWidth;
    if (arguments.fps)
        request["fps"] = *arguments.fps;
    if (arguments.bitrate)
        request["bitrate"] = *arguments.bitrate;
    if (arguments.display)
        request["display"] = *arguments.display;
    if (arguments.windowId)
        request["window"] = *arguments.windowId;
    return request;
}

// Adds `samples` to `all` as far as the summary has room for them.
void keepSamples(LatencySamples& all, const LatencySamples& samples) {
    for (auto [from, to] :
         {std::pair{&samples.received, &all.received}, std::pair{&samples.decoded, &all.decoded}}) {
        const std::size_t room = kSummarySamples - std::min(kSummarySamples, to->size());
        to->insert(to->end(), from->begin(),
                   from->begin() + std::ptrdiff_t(std::min(room, from->size())));
    }
}

// What the viewer's handlers do with the stream: the snapshot, the recording
// and the messages about the stream's course.
struct Viewing {
    explicit Viewing(const ViewArguments& arguments) : arguments(arguments) {}

    const ViewArguments& arguments;
    std::unique_ptr<StreamRecorder> recorder;
    std::optional<VideoCodec> recordingCodec;
    bool snapshotWritten = false;
    bool streaming = false;                                // past the first start reply
    std::function<void(const DecodedPicture&)> onPicture;  // the window's, when there is one
    AudioDecoder audio;
    std::unique_ptr<AudioPlayer> speaker;

    bool snapshotDone() const { return arguments.snapshot && snapshotWritten; }

    // The handlers refer to this object, which must outlive the viewer.
    StreamViewer::Handlers handlers() {
        StreamViewer::Handlers handlers;
        handlers.udp = [](UdpState state) {
            if (state == UdpState::Ready)
                std::cout << "Frames come over UDP." << std::endl;
            else if (state == UdpState::Failed)
                std::cout << "No answer over UDP: frames stay on TCP." << std::endl;
        };
        handlers.picture = [this](const DecodedPicture& picture, MediaRoute) {
            if (onPicture)
                onPicture(picture);
            if (!arguments.snapshot || snapshotWritten)
                return;
            writePng(*arguments.snapshot, picture);
            snapshotWritten = true;
            std::cout << "Wrote " << arguments.snapshot->string() << " (" << picture.width << "x"
                      << picture.height << ")." << std::endl;
        };
        handlers.frame = [this](const ReceivedFrame& frame) {
            if (recorder && frame.verdict == FrameGate::Verdict::Decode)
                recorder->write(frame.packet.annexB, frame.packet.keyframe(),
                                frame.packet.captureTime);
        };
        handlers.started = [this](const Json& reply) { restarted(reply); };
        handlers.other = [this](const ControlMessage& message) { sound(message); };
        return handlers;
    }

    // The host's sound, played next to the picture once its format is known.
    void sound(const ControlMessage& message) {
        if (message.type == msg::kAudioFormat) {
            try {
                const auto format = audio.setFormat(message.payload.span());
                if (format)
                    speaker = std::make_unique<AudioPlayer>(format->rate, format->channels);
            } catch (const std::runtime_error& e) {
                std::cout << "The sound cannot be played (" << e.what()
                          << "); the picture goes on." << std::endl;
            }
        } else if (message.type == msg::kAudioData && speaker) {
            speaker->play(audio.decode(message.payload.span()));
        }
    }

    void restarted(const Json& reply) {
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
    }

    void startRecording(VideoCodec codec, const Json& reply) {
        try {
            recorder = StreamRecorder::create(*arguments.record, codec, reply.value("width", 0),
                                              reply.value("height", 0));
        } catch (const std::runtime_error& e) {
            throw CommandError(std::string("Cannot record: ") + e.what() + ".");
        }
        recordingCodec = codec;
        std::cout << "Recording to " << arguments.record->string() << "..." << std::endl;
    }

    void finishRecording() {
        if (!recorder)
            return;
        // The file lasts as long as the recording did, also when the
        // picture stopped changing before its end.
        const auto first = recorder->firstFrameAt();
        recorder->finish(first ? std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - *first)
                                     .count()
                               : 0);
        std::cout << "Recorded " << recorder->frames() << " frames ("
                  << fixed(double(recorder->bytes()) / 1e6, 2) << " MB) to "
                  << arguments.record->string() << "." << std::endl;
        recorder.reset();
    }
};

// The host's reply to the stream start; nothing when Ctrl-C came first.
// Throws CommandError when the stream cannot start.
std::optional<Json> awaitStart(StreamViewer& viewer) {
    const auto outcome =
        viewer.runUntil([&] { return viewer.startReply() || interrupted; }, kStartTimeout);
    if (outcome == StreamViewer::Outcome::Ended)
        throw CommandError("The connection ended before the stream started: " + viewer.endReason() +
                           ".");
    if (interrupted)
        return std::nullopt;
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
    return reply;
}

// Runs the stream until the time is up, the snapshot is written, Ctrl-C or
// the connection ends, with a line each second; the latencies go to `all`.
StreamViewer::Outcome watch(StreamViewer& viewer, Viewing& viewing, LatencySamples& all) {
    const ViewArguments& arguments = viewing.arguments;
    // Figures each second from here, and the end on a second's mark, so that
    // --seconds N shows N lines.
    const Clock::time_point origin = Clock::now();
    // The end, or the far future when only Ctrl-C or the host ends it.
    Clock::time_point limit = arguments.seconds ? origin + std::chrono::seconds(*arguments.seconds)
                              : arguments.snapshot ? origin + kSnapshotTimeout
                                                   : Clock::time_point::max();
    // A recording of N seconds holds N seconds of stream, counted from its
    // first frame rather than from the request.
    bool recordingTimed = false;
    StatsLine statsLine;
    StreamViewer::Outcome outcome = StreamViewer::Outcome::TimedOut;
    Clock::time_point nextLine = origin + 1s;
    while (!interrupted && !viewing.snapshotDone()) {
        if (arguments.seconds && viewing.recorder && !recordingTimed &&
            viewing.recorder->firstFrameAt()) {
            recordingTimed = true;
            limit = *viewing.recorder->firstFrameAt() + std::chrono::seconds(*arguments.seconds);
        }
        const auto now = Clock::now();
        if (now >= limit)
            break;
        const auto until = std::min(nextLine, limit);
        outcome = viewer.runUntil(
            [&] { return interrupted || viewing.snapshotDone(); },
            std::chrono::duration_cast<DeviceConnection::Millis>(until - now) + 1ms);
        if (outcome == StreamViewer::Outcome::Ended)
            break;
        if (Clock::now() >= nextLine) {
            nextLine += 1s;
            const LatencySamples samples = viewer.takeLatencies();
            keepSamples(all, samples);
            if (arguments.stats)
                std::cout << statsLine.next(viewer.stats(), samples) << std::endl;
            else if (viewing.recorder)
                std::cout << "Recording: " << viewing.recorder->frames() << " frames, "
                          << fixed(double(viewing.recorder->bytes()) / 1e6, 2) << " MB"
                          << std::endl;
        }
    }
    return outcome;
}

void printSummary(const ViewerStats& stats, const LatencySamples& all) {
    std::cout << "Received " << (stats.framesUdp + stats.framesTcp) << " frames (udp "
              << stats.framesUdp << ", tcp " << stats.framesTcp << "), decoded " << stats.decoded
              << ", decode errors " << stats.decodeErrors << ", pieces lost " << stats.piecesLost
              << " recovered " << stats.piecesRecovered;
    if (!all.decoded.empty())
        std::cout << "; latency median " << fixed(median(all.received) / 1000, 1)
                  << " ms to receive, " << fixed(median(all.decoded) / 1000, 1) << " ms to decode";
    std::cout << "." << std::endl;
}

}  // namespace

int viewCommand(const Arguments& args) {
    const ViewArguments arguments = parseViewArguments(args);
    Session session = openSession(arguments.host);
    std::cout << "Connected to " << describeHost(session.host) << "." << std::endl;
    const Json services = session.hostInfo.value("services", Json::array());
    if (!services.is_array() ||
        std::find(services.begin(), services.end(), "screen") == services.end())
        throw CommandError("The host does not offer its screen.");

    StreamViewer::Options options;
    options.request = streamRequest(arguments);
    Viewing viewing(arguments);
    StreamViewer viewer(session.connection, options, viewing.handlers());
    std::signal(SIGINT, [](int) { interrupted = 1; });
    viewer.start();
    const std::optional<Json> reply = awaitStart(viewer);
    if (!reply)
        return kExitFailure;
    viewing.streaming = true;
    if (arguments.audio)
        session.connection.sendMessage(msg::kAudioStart,
                                       asBytes(std::string_view(R"({"codecs":["opus"]})")));
    if (arguments.record)
        viewing.startRecording(*viewer.codec(), *reply);

    LatencySamples all;
    const StreamViewer::Outcome outcome =
        arguments.window ? watchInWindow(session.connection, viewer, viewing.onPicture,
                                         [] { return interrupted != 0; })
                         : watch(viewer, viewing, all);
    if (outcome != StreamViewer::Outcome::Ended) {
        try {
            viewer.stop();
        } catch (const std::exception&) {
            // Leaving anyway; the host notices the closed connection.
        }
    }
    keepSamples(all, viewer.takeLatencies());
    viewing.finishRecording();
    printSummary(viewer.stats(), all);

    if (outcome == StreamViewer::Outcome::Ended)
        throw CommandError("The stream ended: " + viewer.endReason() + ".");
    if (arguments.snapshot && !viewing.snapshotWritten)
        throw CommandError(arguments.seconds
                               ? "No picture arrived within " + std::to_string(*arguments.seconds) +
                                     " seconds."
                               : "No picture arrived within " +
                                     std::to_string(kSnapshotTimeout.count() / 1000) + " seconds.");
    return 0;
}

}  // namespace qv::device::cli
