#pragma once

#include <string>
#include <string_view>

#include "protocol/bytes.h"
#include "protocol/hashes.h"

// The derivations both ends of a handshake compute from the same inputs.
namespace qv::handshake {

struct DirectionKeys {
    Bytes deviceToHost;
    Bytes hostToDevice;
};

// Pairing.
Digest256 pairTranscript(ByteSpan deviceEphemeral, ByteSpan hostEphemeral,
                         std::string_view deviceId, std::string_view hostId, ByteSpan deviceKey);
Digest256 pairProof(const Digest256& transcript);
std::string pairingCode(ByteSpan sharedSecret, const Digest256& transcript);
// The six digits from the four derived bytes: low 31 bits, modulo a million.
std::string pairingCodeFromBytes(ByteSpan fourBytes);
Bytes pairedSecret(ByteSpan sharedSecret, const Digest256& transcript);

// Reconnect.
Digest256 sessionTranscript(ByteSpan deviceNonce, ByteSpan hostNonce, ByteSpan deviceEphemeral,
                            ByteSpan hostEphemeral);
Digest256 sessionProof(const Digest256& transcript);

// Both handshakes end here: one key per direction from the paired secret and this
// connection's shared value.
DirectionKeys directionKeys(ByteSpan pairedSecret, ByteSpan sharedSecret,
                            const Digest256& transcript);

}  // namespace qv::handshake
