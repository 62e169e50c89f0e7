#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "protocol/bytes.h"
#include "protocol/media_datagram.h"

namespace qv {

// Cuts encoded frames into frame-piece plaintexts for one receiver, with one
// XOR parity piece per group of eight so that the receiver can rebuild any one
// lost piece of a group without asking again.
class FramePacketizer {
public:
    // Receives each piece as its header and its data. The data is a view into
    // the frame (or the parity buffer) valid only during the call, so the
    // caller seals the piece from there instead of gathering it first.
    using PieceSink = std::function<void(ByteSpan header, ByteSpan data)>;

    explicit FramePacketizer(std::uint32_t firstFrameNumber = 0) : frameNumber_(firstFrameNumber) {}

    // Hands the frame's pieces to `sink` in sending order: the pieces of group
    // 0, its parity, the pieces of group 1, its parity, and so on. A group of
    // one piece has no parity, but its parity index stays unused. Every call
    // takes a frame number, also when nothing is produced because the frame
    // is empty or longer than 32767 pieces. Returns the number of pieces.
    std::size_t packetize(ByteSpan frame, const PieceSink& sink);

    std::uint32_t nextFrameNumber() const { return frameNumber_; }

private:
    std::uint32_t frameNumber_;
    std::array<std::uint8_t, media::kPieceDataSize> parity_{};
};

}  // namespace qv
