#pragma once

#include <cstdint>
#include <optional>

#include "device/device_connection.h"

namespace qv::device::cli {

// The next message of the wanted type within the answer time, passing over
// others. A timeout, a notice or the end of the connection becomes a
// CommandError that names `what` was asked.
ControlMessage awaitMessage(DeviceConnection& connection, std::uint8_t wanted, const char* what);

// For commands that keep listening: the next message within `wait`, or
// nothing when none came. The host's notice or the end of the connection
// becomes a CommandError.
std::optional<ControlMessage> nextMessage(DeviceConnection& connection,
                                          DeviceConnection::Millis wait);

}  // namespace qv::device::cli
