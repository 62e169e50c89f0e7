#pragma once

#include <cstdint>
#include <optional>

#include "protocol/byte_order.h"
#include "protocol/bytes.h"

namespace qv::device {

// One encoded frame as the host's capture delivers it, over either path:
// a frame type byte, the capture time and the time the encoder let it go
// (microseconds of the host's wall clock, little-endian), then Annex B.
struct VideoPacket {
    static constexpr std::size_t kHeaderSize = 17;

    std::uint8_t frameType = 0;  // 3 keyframe, 2 delta
    std::int64_t captureTime = 0;
    std::int64_t encodedTime = 0;
    ByteSpan annexB;

    bool keyframe() const { return (frameType & 1) != 0; }

    // Nothing when the bytes are too short to hold the header.
    static std::optional<VideoPacket> parse(ByteSpan bytes) {
        if (bytes.size() < kHeaderSize)
            return std::nullopt;
        return VideoPacket{bytes[0], readLittleEndian64(bytes.data() + 1),
                           readLittleEndian64(bytes.data() + 9), bytes.subspan(kHeaderSize)};
    }
};

}  // namespace qv::device
