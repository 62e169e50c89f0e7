#pragma once

#include <cstdint>
#include <optional>

#include "device/cli/session.h"
#include "protocol/json_util.h"

namespace qv::device::cli {

// Makes the session a viewer, as input, menus and text editing require: asks
// for the picture (one window of the host when `window` is given) and returns
// the host's start reply. Throws CommandError when no picture comes.
Json startWatching(Session& session, std::optional<std::int64_t> window = std::nullopt);

// Returns once the host has handled everything sent before: it answers
// messages in the order they arrive, so a clock probe's reply is the sign.
void awaitHandled(Session& session, const char* what);

}  // namespace qv::device::cli
