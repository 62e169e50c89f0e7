#pragma once

#include <cstdint>

#include "protocol/bytes.h"

namespace qv {

// Frame limits: the handshake (and the information exchange) keeps frames
// small; established connections carry whole video packets.
inline constexpr std::uint32_t kHandshakeFrameMax = 8192;
inline constexpr std::uint32_t kEstablishedFrameMax = 33554432;

inline constexpr std::size_t kFrameHeaderSize = 4;

// Appends the 4-byte big-endian length header of a payload of `length` bytes.
void appendFrameHeader(Bytes& out, std::uint32_t length);

// One complete frame: header followed by the payload.
Bytes encodeFrame(ByteSpan payload);

}  // namespace qv
