#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <openssl/crypto.h>

#include "protocol/byte_order.h"
#include "protocol/bytes.h"

// Plaintexts of the sealed UDP media datagrams. The first byte names the type;
// frame-piece headers are big-endian.
namespace qv::media {

// Type bytes.
inline constexpr std::uint8_t kHello = 1;       // device to host
inline constexpr std::uint8_t kHelloAck = 2;    // host to device
inline constexpr std::uint8_t kFramePiece = 3;  // host to device
inline constexpr std::uint8_t kKeepalive = 4;   // device to host

inline constexpr std::size_t kTokenSize = 16;
inline constexpr std::size_t kHelloSize = 1 + kTokenSize;

// A frame travels as numbered pieces of at most kPieceDataSize bytes, grouped
// by kParityGroupSize, each group followed by one XOR parity piece. Pieces this
// size keep every sealed datagram under a typical path MTU.
inline constexpr std::size_t kPieceHeaderSize = 14;
inline constexpr std::size_t kPieceDataSize = 1100;
inline constexpr std::size_t kParityGroupSize = 8;
inline constexpr std::size_t kMaxDataPieces = 32767;
inline constexpr std::size_t kMaxPiecePlaintext = kPieceHeaderSize + kPieceDataSize;

struct PieceHeader {
    std::uint32_t frameNumber = 0;
    std::uint16_t index = 0;        // data pieces 0..count-1, parity count+group
    std::uint16_t count = 0;        // data pieces in the frame
    std::uint32_t totalLength = 0;  // frame bytes

    bool operator==(const PieceHeader&) const = default;
};

// Parity groups of a frame of `count` data pieces (the last may be short).
constexpr std::size_t parityGroups(std::size_t count) {
    return (count + kParityGroupSize - 1) / kParityGroupSize;
}

inline void writePieceHeader(const PieceHeader& header,
                             std::span<std::uint8_t, kPieceHeaderSize> out) {
    out[0] = kFramePiece;
    storeBigEndian(&out[1], header.frameNumber);
    storeBigEndian(&out[5], header.index);
    storeBigEndian(&out[7], header.count);
    out[9] = static_cast<std::uint8_t>(kParityGroupSize);
    storeBigEndian(&out[10], header.totalLength);
}

// The header of a frame-piece plaintext; nothing when the plaintext is shorter
// than a header, is not a frame piece or uses another group size. Whether the
// numbers agree with each other and with the data is the reassembler's check.
inline std::optional<PieceHeader> readPieceHeader(ByteSpan plaintext) {
    if (plaintext.size() < kPieceHeaderSize || plaintext[0] != kFramePiece ||
        plaintext[9] != kParityGroupSize)
        return std::nullopt;
    return PieceHeader{
        loadBigEndian<std::uint32_t>(&plaintext[1]), loadBigEndian<std::uint16_t>(&plaintext[5]),
        loadBigEndian<std::uint16_t>(&plaintext[7]), loadBigEndian<std::uint32_t>(&plaintext[10])};
}

inline std::array<std::uint8_t, kHelloSize> encodeHello(
    std::span<const std::uint8_t, kTokenSize> token) {
    std::array<std::uint8_t, kHelloSize> hello{kHello};
    std::copy(token.begin(), token.end(), hello.begin() + 1);
    return hello;
}

// Whether a plaintext is a hello carrying `token`. The token is a secret the
// host handed out over the encrypted channel, so it is compared in constant time.
inline bool isHelloFor(ByteSpan plaintext, std::span<const std::uint8_t, kTokenSize> token) {
    return plaintext.size() == kHelloSize && plaintext[0] == kHello &&
           CRYPTO_memcmp(plaintext.data() + 1, token.data(), kTokenSize) == 0;
}

}  // namespace qv::media
