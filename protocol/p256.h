#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/bytes.h"
#include "protocol/openssl_ptr.h"

namespace qv {

inline constexpr std::size_t kP256PublicKeySize = 65;  // 0x04 || X || Y
inline constexpr std::size_t kP256PrivateKeySize = 32;

// A NIST P-256 key pair for ephemeral ECDH and for device signing keys.
class P256KeyPair {
public:
    static P256KeyPair generate();
    // A 32-byte big-endian scalar in 1..n-1; anything else throws
    // std::invalid_argument("bad private key").
    static P256KeyPair fromPrivateKey(ByteSpan privateKey);

    // Uncompressed SEC1 point, 65 bytes.
    const std::array<std::uint8_t, kP256PublicKeySize>& publicKey() const { return publicKey_; }
    // Big-endian scalar, left-padded to 32 bytes.
    Bytes privateKey() const;

    // X coordinate of d·Q, 32 bytes big-endian; nullopt when the peer's key
    // fails isValidP256PublicKey.
    std::optional<std::array<std::uint8_t, 32>> ecdh(ByteSpan peerPublic) const;

    // ECDSA-P256 over SHA-256(message), DER encoded.
    Bytes sign(ByteSpan message) const;

private:
    P256KeyPair(ossl::PkeyPtr key, const std::array<std::uint8_t, kP256PublicKeySize>& pub)
        : key_(std::move(key)), publicKey_(pub) {}

    ossl::PkeyPtr key_;
    std::array<std::uint8_t, kP256PublicKeySize> publicKey_;
};

// Exactly 65 bytes, 0x04 first, X < p, Y < p and Y² = X³ − 3X + b (mod p).
bool isValidP256PublicKey(ByteSpan publicKey);

// Verifies an ECDSA-P256-SHA-256 signature in the strict encoding: a DER
// SEQUENCE of two INTEGERs with short-form lengths, nothing after them, r and
// s in 1..n-1. Integer contents are read as unsigned big-endian, so a
// redundant leading zero or a missing sign byte is tolerated. Returns false on
// any malformed input or internal failure.
bool ecdsaP256Verify(ByteSpan publicKey, ByteSpan message, ByteSpan derSignature);

}  // namespace qv
