#include "device/cli/view_arguments.h"

#include "device/cli/arguments.h"
#include "device/cli/errors.h"
#include "device/stream_recorder.h"

namespace qv::device::cli {

ViewArguments parseViewArguments(const Arguments& arguments) {
    ViewArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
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
        if (arg == "--window") {
            parsed.window = true;
            continue;
        }
        if (arg == "--audio") {
            parsed.audio = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            throw UsageError(arg == "--snapshot" || arg == "--record" || arg == "--seconds" ||
                                     arg == "--max-width" || arg == "--fps" || arg == "--bitrate" ||
                                     arg == "--display" || arg == "--window-id"
                                 ? arg + " needs a value."
                                 : "Unknown option " + arg + ".");
        const std::string& value = arguments[++i];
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
        } else if (arg == "--window-id") {
            parsed.windowId = integerArgument(arg, value, false);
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

}  // namespace qv::device::cli
