/*
 * Wraps OpenSSL for SHA-256, HMAC, HKDF, random bytes and constant-time comparison. The digest and
 * KDF implementations are fetched on first use and shared by later calls. An incremental hash owns
 * a context from construction until finish(), with any number of updates between. Failing OpenSSL
 * calls become exceptions, so a returned result is complete.
 */
#include "protocol/hashes.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "protocol/openssl_ptr.h"

namespace qv {
namespace {

const EVP_MD* sha256Md() {
    // Initialised once, even with several threads. A failed fetch is kept as null, so later calls
    // throw too instead of trying again.
    static const ossl::MdPtr md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!md)
        throw std::runtime_error("SHA-256 is not available");
    return md.get();
}

EVP_KDF* hkdfKdf() {
    static const ossl::KdfPtr kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        throw std::runtime_error("HKDF is not available");
    // The static keeps ownership; callers only borrow the pointer and must not free it.
    return kdf.get();
}

// OpenSSL treats a null key pointer as "no key given"; an empty key must still
// be a key, so empty inputs point here instead.
const std::uint8_t kEmpty[1] = {0};

// Callers still pass the real size of zero, so the placeholder byte does not become part of the
// input.
const std::uint8_t* nonNull(ByteSpan s) {
    return s.empty() ? kEmpty : s.data();
}

}  // namespace

Digest256 sha256(ByteSpan data) {
    Digest256 out;
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, sha256Md(), nullptr) != 1 ||
        len != out.size())
        throw std::runtime_error("SHA-256 failed");
    return out;
}

// Defined here so that the header needs no OpenSSL types.
struct Sha256::State {
    ossl::MdCtxPtr ctx;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx.reset(EVP_MD_CTX_new());
    if (!state_->ctx || EVP_DigestInit_ex2(state_->ctx.get(), sha256Md(), nullptr) != 1)
        throw std::runtime_error("SHA-256 init failed");
}

// These are defaulted here rather than in the header because unique_ptr needs the complete State
// to destroy it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

Sha256& Sha256::update(ByteSpan data) {
    // state_ is null in a moved-from object, the context is null after finish(); both are refused.
    if (!state_ || !state_->ctx)
        throw std::logic_error("Sha256 used after finish");
    if (EVP_DigestUpdate(state_->ctx.get(), data.data(), data.size()) != 1)
        throw std::runtime_error("SHA-256 update failed");
    return *this;
}

Digest256 Sha256::finish() {
    if (!state_ || !state_->ctx)
        throw std::logic_error("Sha256 used after finish");
    Digest256 out;
    unsigned int len = 0;
    const int rc = EVP_DigestFinal_ex(state_->ctx.get(), out.data(), &len);
    // Released before the result is checked, so the object counts as finished even when finalising
    // failed.
    state_->ctx.reset();
    if (rc != 1 || len != out.size())
        throw std::runtime_error("SHA-256 finish failed");
    return out;
}

Digest256 hmacSha256(ByteSpan key, ByteSpan data) {
    Digest256 out;
    std::size_t len = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, nonNull(key), key.size(),
                  data.data(), data.size(), out.data(), out.size(), &len) == nullptr ||
        len != out.size())
        throw std::runtime_error("HMAC-SHA-256 failed");
    return out;
}

Bytes hkdfSha256(ByteSpan ikm, ByteSpan salt, ByteSpan info, std::size_t length) {
    // HKDF numbers its 32-byte blocks with a single byte, which caps the output at 255 blocks, or
    // 8160 bytes.
    if (length > kHkdfSha256MaxLength)
        throw std::invalid_argument("hkdf length too large");
    Bytes out(length);
    if (length == 0)
        return out;

    // RFC 5869 defines an absent salt as HashLen zero bytes; pass that
    // explicitly rather than rely on how an empty parameter is read.
    static const std::uint8_t kZeroSalt[32] = {};
    ByteSpan effectiveSalt = salt.empty() ? ByteSpan(kZeroSalt) : salt;

    ossl::KdfCtxPtr ctx(EVP_KDF_CTX_new(hkdfKdf()));
    if (!ctx)
        throw std::runtime_error("HKDF context failed");
    char digest[] = "SHA256";
    // The parameters hold pointers, not copies, so the digest name and the inputs must outlive the
    // derive call. The 0 after the digest name makes OpenSSL measure the string itself. No mode is
    // given, which leaves HKDF at its default of extract and expand.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                          const_cast<std::uint8_t*>(nonNull(ikm)), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                          const_cast<std::uint8_t*>(effectiveSalt.data()),
                                          effectiveSalt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                          const_cast<std::uint8_t*>(nonNull(info)), info.size()),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
        throw std::runtime_error("HKDF failed");
    return out;
}

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    std::size_t done = 0;
    while (done < count) {
        // RAND_bytes takes an int, so large requests go in pieces of at most 1 MiB: 2.5 MiB takes
        // three calls.
        const std::size_t piece = std::min<std::size_t>(count - done, 1 << 20);
        if (RAND_bytes(out.data() + done, static_cast<int>(piece)) != 1)
            throw std::runtime_error("random generator failed");
        done += piece;
    }
    return out;
}

bool constantTimeEqual(ByteSpan a, ByteSpan b) {
    // This early return reveals only that the lengths differ, nothing about the contents.
    if (a.size() != b.size())
        return false;
    // Two empty spans are equal without handing their possibly null pointers to CRYPTO_memcmp.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace qv
