#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/aead.h"
#include "protocol/bytes.h"

namespace qv {

// A sealed media datagram: the sealing counter (8 bytes big-endian), the
// ciphertext and the 16-byte tag.
inline constexpr std::size_t kMediaCounterSize = 8;
inline constexpr std::size_t kMediaOverhead = kMediaCounterSize + kAeadTagSize;
inline constexpr std::size_t kMediaDatagramMin = kMediaOverhead + 1;
inline constexpr std::size_t kMediaDatagramMax = 2048;
inline constexpr std::size_t kMediaPlaintextMax = kMediaDatagramMax - kMediaOverhead;

// The end of the media path a cipher works for. Both ends seal under one key
// with counters of their own, so each has its own nonce prefix: the two
// directions never share a nonce, and a datagram reflected back to its sender
// does not open there.
enum class MediaSide : std::uint8_t { Host = 1, Device = 2 };

// Seals datagrams to the other end and opens the other end's. Datagrams may be
// lost or reordered, so each carries its counter; a sliding window of the last
// 64 counters refuses replays.
class MediaCipher {
public:
    // Throws std::invalid_argument("bad key") unless the key is 32 bytes.
    MediaCipher(ByteSpan key, MediaSide self);

    // Seals with the next send counter. Throws std::overflow_error once 2^63
    // datagrams were sealed: the other end refuses higher counters, and a
    // nonce must never come round again.
    Bytes seal(ByteSpan plaintext);
    // Seals `head` followed by `body` into `out` of exactly
    // head.size() + body.size() + kMediaOverhead bytes, so a piece is sealed
    // from where it lies without being gathered into a plaintext first. Neither
    // input may overlap `out`.
    void sealInto(ByteSpan head, ByteSpan body, std::span<std::uint8_t> out);
    void sealInto(ByteSpan plaintext, std::span<std::uint8_t> out) { sealInto(plaintext, {}, out); }

    // The plaintext, or nothing when the datagram is not 25..2048 bytes, its
    // counter is 2^63 or more, was already opened or is 64 or more below the
    // highest one opened, or the tag does not verify. Only an authentic
    // datagram moves the replay window.
    std::optional<Bytes> open(ByteSpan datagram);
    // As open(), into the front of `out`, which must hold at least
    // datagram.size() - kMediaOverhead bytes (kMediaPlaintextMax always
    // does); the result is empty when the datagram does not open.
    std::span<std::uint8_t> openInto(ByteSpan datagram, std::span<std::uint8_t> out);

    std::uint64_t sendCounter() const { return sendCounter_; }

private:
    bool fresh(std::uint64_t counter) const;
    void remember(std::uint64_t counter);

    AeadKey key_;
    std::uint8_t sealPrefix_;
    std::uint8_t openPrefix_;
    std::uint64_t sendCounter_ = 0;
    std::int64_t highest_ = -1;  // highest counter opened
    std::uint64_t seen_ = 0;     // bit k: counter highest_ - k was opened
};

}  // namespace qv
