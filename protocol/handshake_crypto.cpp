/*
 * Computes the hashes and keys for pairing and reconnecting. A transcript hash over the exchanged
 * values comes first; the proofs hash it again behind a label, and the HKDF derivations take it as
 * salt, with a label as info to keep their outputs apart. Both ends must feed the same fields in
 * the same order, or their results will not match.
 */
#include "protocol/handshake_crypto.h"

#include <cstdio>

#include "protocol/labels.h"

namespace qv::handshake {

namespace {
const std::uint8_t kZero[1] = {0};
}

Digest256 pairTranscript(ByteSpan deviceEphemeral, ByteSpan hostEphemeral,
                         std::string_view deviceId, std::string_view hostId, ByteSpan deviceKey) {
    // The zero byte after each id marks its end, so the ids "ab" and "c" do not hash like "a" and
    // "bc".
    return Sha256()
        .update(asBytes(labels::kPairTranscript))
        .update(deviceEphemeral)
        .update(hostEphemeral)
        .update(asBytes(deviceId))
        .update(kZero)
        .update(asBytes(hostId))
        .update(kZero)
        .update(deviceKey)
        .finish();
}

Digest256 pairProof(const Digest256& transcript) {
    return Sha256().update(asBytes(labels::kPairProof)).update(transcript).finish();
}

std::string pairingCodeFromBytes(ByteSpan b) {
    // Needs at least four bytes, read as a big-endian number.
    const std::uint32_t value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
    char text[8];
    // Four 0xFF bytes mask to 2147483647 and give "483647"; a remainder of 7 is padded to
    // "000007". Six digits and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "%06u", (value & 0x7FFFFFFFu) % 1000000u);
    return text;
}

std::string pairingCode(ByteSpan sharedSecret, const Digest256& transcript) {
    return pairingCodeFromBytes(
        hkdfSha256(sharedSecret, transcript, asBytes(labels::kPairingCode), 4));
}

Bytes pairedSecret(ByteSpan sharedSecret, const Digest256& transcript) {
    return hkdfSha256(sharedSecret, transcript, asBytes(labels::kPairedSecret), 32);
}

Digest256 sessionTranscript(ByteSpan deviceNonce, ByteSpan hostNonce, ByteSpan deviceEphemeral,
                            ByteSpan hostEphemeral) {
    return Sha256()
        .update(deviceNonce)
        .update(hostNonce)
        .update(deviceEphemeral)
        .update(hostEphemeral)
        .finish();
}

Digest256 sessionProof(const Digest256& transcript) {
    return Sha256().update(asBytes(labels::kSessionProof)).update(transcript).finish();
}

DirectionKeys directionKeys(ByteSpan pairedSecret, ByteSpan sharedSecret,
                            const Digest256& transcript) {
    // Both keys share this input and the salt and differ only through their labels, so swapping
    // the labels would swap the directions.
    const Bytes ikm = concat({pairedSecret, sharedSecret});
    return DirectionKeys{hkdfSha256(ikm, transcript, asBytes(labels::kDeviceToHost), 32),
                         hkdfSha256(ikm, transcript, asBytes(labels::kHostToDevice), 32)};
}

}  // namespace qv::handshake
