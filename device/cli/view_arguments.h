#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "device/cli/command.h"

namespace qv::device::cli {

// What `view` was asked to do.
struct ViewArguments {
    std::string host;
    std::optional<std::filesystem::path> snapshot;
    std::optional<std::filesystem::path> record;
    std::optional<std::int64_t> seconds;
    bool stats = false;
    bool window = false;  // show the picture in a window that sends input back
    bool hevc = false;
    bool audio = false;  // play the host's sound too
    std::optional<std::int64_t> maxWidth;
    std::optional<std::int64_t> fps;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> display;
    std::optional<std::int64_t> windowId;  // one window of the host instead of a display
};

// The host and options after `view`. Throws UsageError for an unknown or
// incomplete option, a bad value, or options that cannot go together.
ViewArguments parseViewArguments(const Arguments& arguments);

}  // namespace qv::device::cli
