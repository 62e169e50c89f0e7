#pragma once

#include <cstdint>
#include <optional>

#include "protocol/bytes.h"
#include "protocol/json_util.h"

namespace qv {

// The size a window is fitted to before it is captured.
struct FitSize {
    double width = 0;
    double height = 0;
    bool operator==(const FitSize&) const = default;
};

// A device's stream start request, read with the host's clamps. The object is
// kept as received: size, rate and bit rate are read from it again whenever
// a capture is started for the device.
struct StartRequest {
    Json params = Json::object();
    std::optional<int> display;
    std::optional<std::int64_t> window;
    std::optional<FitSize> fit;
    std::optional<std::int64_t> split;
    double splitRatio = 0.5;
    bool hevc = false;  // the device decodes HEVC

    // Anything that is not a UTF-8 JSON object reads as the empty object.
    static StartRequest parse(ByteSpan payload);
};

// The capture limits and bit rates a stored request asks for, with defaults.
struct StreamLimits {
    std::int64_t bitrate = 20'000'000;
    std::int64_t maxBitrate = 20'000'000;
    int maxWidth = 1920;
    int maxHeight = 1080;
    int fps = 60;

    static StreamLimits from(const Json& params);
};

}  // namespace qv
