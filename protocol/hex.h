#pragma once

#include <string>

#include "protocol/bytes.h"

namespace qv {

// Lowercase hexadecimal, two digits per byte.
inline std::string toHex(ByteSpan bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace qv
