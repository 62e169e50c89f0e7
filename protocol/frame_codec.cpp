/*
 * Builds length-prefixed frames: the payload size goes out first as four big-endian bytes, so 300
 * becomes 0, 0, 1, 44, and the payload follows in the same buffer.
 */
#include "protocol/frame_codec.h"

#include <limits>
#include <stdexcept>

namespace qv {

void appendFrameHeader(Bytes& out, std::uint32_t length) {
    out.push_back(static_cast<std::uint8_t>(length >> 24));
    out.push_back(static_cast<std::uint8_t>(length >> 16));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
}

Bytes encodeFrame(ByteSpan payload) {
    // Must come before the cast below, which would silently wrap a larger size to a wrong length.
    if (payload.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("frame payload does not fit a 32-bit length");
    }
    Bytes out;
    out.reserve(kFrameHeaderSize + payload.size());
    appendFrameHeader(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace qv
