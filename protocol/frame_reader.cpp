/*
 * Queues received chunks and cuts frames from the front. next() peeks at the length without
 * consuming it, waits until the whole frame is buffered, then has take() remove it and strips the
 * header. buffered_ is the sum of the queued chunk sizes; peekLength() and take() rely on next()
 * having checked it first.
 */
#include "protocol/frame_reader.h"

#include <algorithm>
#include <cstring>

#include "protocol/byte_order.h"
#include "protocol/protocol_error.h"

namespace qv {

void FrameReader::append(SharedBytes chunk) {
    if (chunk.empty())
        return;
    buffered_ += chunk.size();
    chunks_.push_back(std::move(chunk));
}

std::optional<SharedBytes> FrameReader::next() {
    if (buffered_ < kFrameHeaderSize)
        return std::nullopt;
    const std::uint32_t length = peekLength();
    // Nothing has been consumed at this point, so further calls throw again unless the maximum is
    // raised.
    if (length > maxFrame_)
        throw ProtocolError("frame too large");
    if (buffered_ < kFrameHeaderSize + std::size_t{length})
        return std::nullopt;
    SharedBytes frame = take(kFrameHeaderSize + std::size_t{length});
    return frame.sub(kFrameHeaderSize, length);
}

std::uint32_t FrameReader::peekLength() const {
    std::uint8_t header[kFrameHeaderSize];
    std::size_t have = 0;
    for (const SharedBytes& chunk : chunks_) {
        // The header itself may be split: chunks of 1 and 10 bytes contribute 1 and then 3 bytes.
        const std::size_t n = std::min(chunk.size(), kFrameHeaderSize - have);
        std::memcpy(header + have, chunk.data(), n);
        have += n;
        if (have == kFrameHeaderSize)
            break;
    }
    return loadBigEndian<std::uint32_t>(header);
}

SharedBytes FrameReader::take(std::size_t count) {
    buffered_ -= count;
    SharedBytes& head = chunks_.front();
    if (count <= head.size()) {
        // The view is taken before the queue changes, because popping the chunk ends the life of
        // what `head` refers to.
        SharedBytes frame = head.sub(0, count);
        if (count == head.size()) {
            chunks_.pop_front();
        } else {
            head = head.sub(count, head.size() - count);
        }
        return frame;
    }
    Bytes joined;
    joined.reserve(count);
    // For a count of 10 and chunks of 6 and 9 bytes, this copies 6, drops the first chunk, copies
    // 4 and leaves 5 queued.
    while (joined.size() < count) {
        SharedBytes& chunk = chunks_.front();
        const std::size_t n = std::min(chunk.size(), count - joined.size());
        joined.insert(joined.end(), chunk.data(), chunk.data() + n);
        if (n == chunk.size()) {
            chunks_.pop_front();
        } else {
            chunk = chunk.sub(n, chunk.size() - n);
        }
    }
    return SharedBytes(std::move(joined));
}

}  // namespace qv
