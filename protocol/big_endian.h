#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

// Fixed-width unsigned integers in network byte order, for the binary wire
// formats that are big-endian (the media datagrams).
namespace qv {

template <std::unsigned_integral T>
void storeBigEndian(std::uint8_t* p, T value) {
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
