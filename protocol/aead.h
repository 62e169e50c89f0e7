#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "protocol/bytes.h"
#include "protocol/openssl_ptr.h"

// ChaCha20-Poly1305 authenticated encryption (RFC 8439). Sealed output is the
// ciphertext followed by the 16-byte tag. A key other than 32 bytes or a nonce
// other than 12 bytes is a programming error and throws std::invalid_argument.
namespace qv {

inline constexpr std::size_t kAeadKeySize = 32;
inline constexpr std::size_t kAeadNonceSize = 12;
inline constexpr std::size_t kAeadTagSize = 16;

Bytes aeadSeal(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext);

// Seals into `out`, which must be exactly plaintext.size() + 16 bytes; lets a
// caller place the sealed bytes behind a header it has already written.
void aeadSealInto(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                  std::span<std::uint8_t> out);

// nullopt when the tag does not match or `sealed` is shorter than a tag.
std::optional<Bytes> aeadOpen(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan sealed);

// Opens into `out`, which must be exactly sealed.size() - 16 bytes. Returns
// false on a tag mismatch; `out` is zeroed then, so no unauthenticated
// plaintext is left behind.
bool aeadOpenInto(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan sealed,
                  std::span<std::uint8_t> out);

// One key bound to its own OpenSSL contexts, for callers that seal or open
// many messages under the same key: each message then only sets its nonce
// instead of re-keying. Same sizes and results as the free functions.
class AeadKey {
public:
    // Throws std::invalid_argument("bad key") unless the key is 32 bytes.
    explicit AeadKey(ByteSpan key);

    void sealInto(ByteSpan nonce, ByteSpan aad, ByteSpan plaintext, std::span<std::uint8_t> out);
    bool openInto(ByteSpan nonce, ByteSpan aad, ByteSpan sealed, std::span<std::uint8_t> out);

private:
    ossl::CipherCtxPtr seal_;
    ossl::CipherCtxPtr open_;
};

}  // namespace qv
