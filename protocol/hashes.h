#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/bytes.h"

namespace qv {

using Digest256 = std::array<std::uint8_t, 32>;

Digest256 sha256(ByteSpan data);

// Incremental SHA-256 for hashes built from several pieces (handshake
// transcripts). finish() ends it; any later call throws std::logic_error.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    Sha256& update(ByteSpan data);
    Digest256 finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

Digest256 hmacSha256(ByteSpan key, ByteSpan data);

inline constexpr std::size_t kHkdfSha256MaxLength = 255 * 32;

// HKDF-SHA-256 (extract then expand). An empty salt stands for 32 zero bytes.
// A length above 255 * 32 throws std::invalid_argument; 0 yields no bytes.
Bytes hkdfSha256(ByteSpan ikm, ByteSpan salt, ByteSpan info, std::size_t length);

// Bytes from OpenSSL's CSPRNG; throws std::runtime_error if it cannot deliver.
Bytes randomBytes(std::size_t count);

// Compares in time independent of the contents; different lengths are unequal.
bool constantTimeEqual(ByteSpan a, ByteSpan b);

}  // namespace qv
