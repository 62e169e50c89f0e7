#pragma once

#include <cstdint>

#include "protocol/bytes.h"

// Binary message payloads are little-endian.
namespace qv {

inline void appendLittleEndian64(Bytes& out, std::int64_t value) {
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

}  // namespace qv
