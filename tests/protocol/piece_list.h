#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/frame_packetizer.h"

namespace qv::test {

// Every piece plaintext of one frame, in sending order.
inline std::vector<Bytes> piecesOf(ByteSpan frame, std::uint32_t number = 0) {
    FramePacketizer packetizer(number);
    std::vector<Bytes> pieces;
    packetizer.packetize(frame, [&](ByteSpan header, ByteSpan data) {
        pieces.push_back(concat({header, data}));
    });
    return pieces;
}

// Frame bytes without a pattern that lines up with the piece size.
inline Bytes frameBytes(std::size_t size, std::uint32_t seed = 1) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

}  // namespace qv::test
