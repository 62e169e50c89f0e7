/*
 * Converts integers to and from bytes in a fixed order, using shifts so that the host's own byte
 * order does not matter. The readers and storeBigEndian work on bare pointers without a length, so
 * the caller must provide enough bytes.
 */
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "protocol/bytes.h"

// Binary message payloads are little-endian; frame headers and the media
// datagrams are big-endian (network order).
namespace qv {

inline void appendLittleEndian64(Bytes& out, std::int64_t value) {
    // Negative values travel as two's complement: -2 becomes FE followed by seven FF bytes.
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

inline std::int64_t readLittleEndian64(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    return static_cast<std::int64_t>(bits);
}

inline std::uint16_t readLittleEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t readLittleEndian32(const std::uint8_t* p) {
    // Each byte is widened first, since 0x80 or more shifted by 24 would not fit an int.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

template <std::unsigned_integral T>
void storeBigEndian(std::uint8_t* p, T value) {
    // For the 16-bit value 0x1234 the shifts are 8 and 0, storing 12 and then 34.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
}

template <std::unsigned_integral T>
T loadBigEndian(const std::uint8_t* p) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | p[i]);
    return value;
}

}  // namespace qv
