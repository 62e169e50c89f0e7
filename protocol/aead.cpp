/*
 * Seals and opens messages with ChaCha20-Poly1305 through OpenSSL's EVP interface. The free
 * functions and AeadKey both end in sealWith and openWith; they differ only in where the context
 * comes from and whether a key is passed along. Free functions re-key a per-thread context on each
 * call, while AeadKey keeps two contexts keyed once in its constructor. Wrong key, nonce or output
 * sizes throw, but sealed data that is too short or fails its tag is reported through the return
 * value.
 */
#include "protocol/aead.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/crypto.h>

#include "protocol/openssl_ptr.h"

namespace qv {
namespace {

const EVP_CIPHER* chachaPoly() {
    // Fetched once per process, on first use. A failed fetch is remembered as null, so later calls
    // throw as well.
    static const ossl::CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr));
    if (!cipher)
        throw std::runtime_error("ChaCha20-Poly1305 is not available");
    return cipher.get();
}

// A context bound to the cipher (and optionally a key) once; later messages
// re-initialise only what changes, which is far cheaper than binding anew.
ossl::CipherCtxPtr newContext(int enc, const std::uint8_t* key) {
    // With a null key the context knows only its cipher, and a key must come with each message's
    // init call.
    ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), chachaPoly(), key, nullptr, enc, nullptr) != 1)
        throw std::runtime_error("cipher context setup failed");
    return ctx;
}

// Contexts for the free functions, which get a different key on every call.
struct ThreadContexts {
    ossl::CipherCtxPtr seal = newContext(1, nullptr);
    ossl::CipherCtxPtr open = newContext(0, nullptr);
};

ThreadContexts& threadContexts() {
    // One pair per thread, built on that thread's first call, so the free functions need no lock
    // around the state they change.
    thread_local ThreadContexts ctx;
    return ctx;
}

void checkKey(ByteSpan key) {
    if (key.size() != kAeadKeySize)
        throw std::invalid_argument("bad key");
}

void checkNonce(ByteSpan nonce) {
    if (nonce.size() != kAeadNonceSize)
        throw std::invalid_argument("bad nonce");
}

// EVP lengths are int; messages here are at most tens of MiB, but feed large
// inputs in pieces rather than let a length wrap.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// A null `out` feeds the input as associated data, which is authenticated but yields no output.
// Empty input skips the loop and succeeds without calling OpenSSL. An input of 2^30 + 5 bytes goes
// in as pieces of 2^30 and 5.
bool update(EVP_CIPHER_CTX* ctx, bool encrypt, ByteSpan in, std::uint8_t* out) {
    for (std::size_t done = 0; done < in.size();) {
        const std::size_t piece = std::min(in.size() - done, kMaxPiece);
        const int len = static_cast<int>(piece);
        int written = 0;
        std::uint8_t* dst = out ? out + done : nullptr;
        const int rc = encrypt ? EVP_EncryptUpdate(ctx, dst, &written, in.data() + done, len)
                               : EVP_DecryptUpdate(ctx, dst, &written, in.data() + done, len);
        if (rc != 1 || (out && written != len))
            return false;
        done += piece;
    }
    return true;
}

// `key` is null when the context already holds the right key.
void sealWith(EVP_CIPHER_CTX* ctx, const std::uint8_t* key, ByteSpan nonce, ByteSpan aad,
              ByteSpan plaintext, std::span<std::uint8_t> out) {
    checkNonce(nonce);
    if (out.size() != plaintext.size() + kAeadTagSize)
        throw std::invalid_argument("bad output size");
    // The tag goes right behind the ciphertext. This is a stream cipher, so the final step has no
    // bytes to write and the tag itself arrives through the ctrl call after it.
    std::uint8_t* tag = out.data() + plaintext.size();
    int finalLen = 0;
    // The null cipher keeps the bound one, and setting the nonce starts a new message. Associated
    // data has to go in before the plaintext, and the tag exists only after the final step.
    if (EVP_EncryptInit_ex2(ctx, nullptr, key, nonce.data(), nullptr) != 1 ||
        !update(ctx, true, aad, nullptr) || !update(ctx, true, plaintext, out.data()) ||
        EVP_EncryptFinal_ex(ctx, tag, &finalLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kAeadTagSize), tag) != 1)
        throw std::runtime_error("seal failed");
}

bool openWith(EVP_CIPHER_CTX* ctx, const std::uint8_t* key, ByteSpan nonce, ByteSpan aad,
              ByteSpan sealed, std::span<std::uint8_t> out) {
    checkNonce(nonce);
    // Must come before the subtraction below, which would wrap for an input of, say, 10 bytes.
    if (sealed.size() < kAeadTagSize)
        return false;
    const ByteSpan ciphertext = sealed.first(sealed.size() - kAeadTagSize);
    const ByteSpan tag = sealed.last(kAeadTagSize);
    if (out.size() != ciphertext.size())
        throw std::invalid_argument("bad output size");
    if (EVP_DecryptInit_ex2(ctx, nullptr, key, nonce.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kAeadTagSize),
                            const_cast<std::uint8_t*>(tag.data())) != 1 ||
        !update(ctx, false, aad, nullptr))
        throw std::runtime_error("open failed");
    int finalLen = 0;
    // The final step compares the tag in constant time.
    const bool ok = update(ctx, false, ciphertext, out.data()) &&
                    EVP_DecryptFinal_ex(ctx, out.data() + ciphertext.size(), &finalLen) == 1;
    // Decryption has already written plaintext to `out` before the tag is checked, so a failure
    // has to erase it.
    if (!ok)
        OPENSSL_cleanse(out.data(), out.size());
    return ok;
}

}  // namespace

void aeadSealInto(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                  std::span<std::uint8_t> out) {
    checkKey(key);
    sealWith(threadContexts().seal.get(), key.data(), nonce, aad, plaintext, out);
}

Bytes aeadSeal(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan plaintext) {
    Bytes out(plaintext.size() + kAeadTagSize);
    aeadSealInto(key, nonce, aad, plaintext, out);
    return out;
}

bool aeadOpenInto(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan sealed,
                  std::span<std::uint8_t> out) {
    checkKey(key);
    return openWith(threadContexts().open.get(), key.data(), nonce, aad, sealed, out);
}

std::optional<Bytes> aeadOpen(ByteSpan key, ByteSpan nonce, ByteSpan aad, ByteSpan sealed) {
    // Checked ahead of the length so that a wrong key or nonce size throws even when `sealed` is
    // too short.
    checkKey(key);
    checkNonce(nonce);
    if (sealed.size() < kAeadTagSize)
        return std::nullopt;
    Bytes out(sealed.size() - kAeadTagSize);
    if (!aeadOpenInto(key, nonce, aad, sealed, out))
        return std::nullopt;
    return out;
}

AeadKey::AeadKey(ByteSpan key) {
    checkKey(key);
    // The contexts hold the key from here on, so the caller's span need not outlive the
    // constructor.
    seal_ = newContext(1, key.data());
    open_ = newContext(0, key.data());
}

void AeadKey::sealInto(ByteSpan nonce, ByteSpan aad, ByteSpan plaintext,
                       std::span<std::uint8_t> out) {
    // The null key leaves the bound key in place. Each call changes the context, so two threads
    // must not seal through one object at the same time.
    sealWith(seal_.get(), nullptr, nonce, aad, plaintext, out);
}

bool AeadKey::openInto(ByteSpan nonce, ByteSpan aad, ByteSpan sealed, std::span<std::uint8_t> out) {
    return openWith(open_.get(), nullptr, nonce, aad, sealed, out);
}

}  // namespace qv
