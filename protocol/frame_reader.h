#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "protocol/bytes.h"
#include "protocol/frame_codec.h"

namespace qv {

// Reassembles length-prefixed frames from received chunks. A frame that lies
// inside one chunk is handed on as a view of that chunk; only frames that span
// chunks are copied, once, into a buffer of their own.
class FrameReader {
public:
    explicit FrameReader(std::uint32_t maxFrame = kHandshakeFrameMax) : maxFrame_(maxFrame) {}

    void append(SharedBytes chunk);

    // The next complete frame payload, or nothing while more bytes are needed.
    // Throws ProtocolError("frame too large") as soon as a header announcing
    // more than the maximum is buffered, before its payload arrives.
    std::optional<SharedBytes> next();

    void setMaxFrame(std::uint32_t maxFrame) { maxFrame_ = maxFrame; }
    std::uint32_t maxFrame() const { return maxFrame_; }
    std::size_t buffered() const { return buffered_; }

private:
    std::uint32_t peekLength() const;
    SharedBytes take(std::size_t count);

    std::deque<SharedBytes> chunks_;
    std::size_t buffered_ = 0;
    std::uint32_t maxFrame_;
};

}  // namespace qv
