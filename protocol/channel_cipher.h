#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "protocol/aead.h"
#include "protocol/bytes.h"

namespace qv {

// Nonce layout shared by the control channel and the media path: byte 3 names
// the stream (0 for control messages, other values for media directions) and
// bytes 4..11 carry the message counter big-endian; bytes 0..2 are zero.
std::array<std::uint8_t, 12> makeNonce(std::uint8_t direction, std::uint64_t counter);

// One direction of an established control connection. Messages carry no
// counter on the wire: both ends count, so a replayed, dropped or reordered
// message uses the wrong nonce and fails authentication.
class ChannelCipher {
public:
    // Throws std::invalid_argument("bad key") unless the key is 32 bytes.
    explicit ChannelCipher(ByteSpan key);

    // Seals with the current counter, then advances it.
    Bytes seal(ByteSpan plaintext);
    // As seal(), into `out` of exactly plaintext.size() + 16 bytes.
    void sealInto(ByteSpan plaintext, std::span<std::uint8_t> out);
    // Seals `head` followed by `body` into `out` of exactly their size + 16
    // bytes, so a message is sealed from where its parts lie. Neither part may
    // overlap `out`.
    void sealInto(ByteSpan head, ByteSpan body, std::span<std::uint8_t> out);

    // Throws ProtocolError("short message") below 16 bytes (the counter stays)
    // and ProtocolError("message failed authentication") on a tag mismatch.
    // Every message that reaches the tag check consumes a counter value, even
    // when it fails: the position in the stream is used up either way, and the
    // connection is closed after a failure, so nothing is retried with it.
    Bytes open(ByteSpan sealed);

    std::uint64_t counter() const { return counter_; }

private:
    AeadKey key_;
    std::uint64_t counter_ = 0;
};

}  // namespace qv
