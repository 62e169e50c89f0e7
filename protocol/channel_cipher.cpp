/*
 * Encrypts or decrypts the messages of one direction of a control connection, taking each nonce
 * from a running counter. The sealing calls all end in the single-span sealInto, so the counter
 * advances in one place for them. Both ends must process messages in the same order to stay in
 * step.
 */
#include "protocol/channel_cipher.h"

#include <cstring>
#include <stdexcept>

#include "protocol/protocol_error.h"

namespace qv {
namespace {
constexpr std::uint8_t kControlDirection = 0;
}

std::array<std::uint8_t, 12> makeNonce(std::uint8_t direction, std::uint64_t counter) {
    std::array<std::uint8_t, 12> nonce{};
    // Direction 0 with counter 258 gives zeros up to byte 9, then 1 and 2.
    nonce[3] = direction;
    for (int i = 0; i < 8; ++i)
        nonce[11 - i] = static_cast<std::uint8_t>(counter >> (8 * i));
    return nonce;
}

ChannelCipher::ChannelCipher(ByteSpan key) : key_(key) {}

void ChannelCipher::sealInto(ByteSpan plaintext, std::span<std::uint8_t> out) {
    const auto nonce = makeNonce(kControlDirection, counter_);
    key_.sealInto(nonce, {}, plaintext, out);
    // Reached only when sealing succeeded; a throw leaves the counter unchanged.
    ++counter_;
}

void ChannelCipher::sealInto(ByteSpan head, ByteSpan body, std::span<std::uint8_t> out) {
    const std::size_t size = head.size() + body.size();
    // Checked before the copies below, which would otherwise write past a short `out`.
    if (out.size() != size + kAeadTagSize)
        throw std::invalid_argument("bad output size");
    // Laid out where the ciphertext goes and sealed in place.
    if (!head.empty())
        std::memcpy(out.data(), head.data(), head.size());
    if (!body.empty())
        std::memcpy(out.data() + head.size(), body.data(), body.size());
    sealInto(out.first(size), out);
}

Bytes ChannelCipher::seal(ByteSpan plaintext) {
    Bytes out(plaintext.size() + kAeadTagSize);
    sealInto(plaintext, out);
    return out;
}

Bytes ChannelCipher::open(ByteSpan sealed) {
    if (sealed.size() < kAeadTagSize)
        throw ProtocolError("short message");
    const auto nonce = makeNonce(kControlDirection, counter_++);
    Bytes out(sealed.size() - kAeadTagSize);
    if (!key_.openInto(nonce, {}, sealed, out))
        throw ProtocolError("message failed authentication");
    return out;
}

}  // namespace qv
