#pragma once

#include <chrono>

#include "device/device_connection.h"

namespace qv::device::cli {

inline constexpr DeviceConnection::Millis kConnectTimeout = std::chrono::seconds(5);
// The host answers each handshake step within its own 10-second read limit.
inline constexpr DeviceConnection::Millis kAnswerTimeout = std::chrono::seconds(10);

}  // namespace qv::device::cli
