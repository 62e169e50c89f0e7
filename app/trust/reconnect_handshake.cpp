/*
 * Runs the host's side of a session with an already paired device. The stored keys are looked up
 * first; then the host answers with its own ephemeral key and nonce, checks the device's signature
 * over the resulting transcript and derives one key per direction. A failed check throws
 * ProtocolError, so a ControlConnection is made only after the signature and the key agreement
 * have both succeeded.
 */
#include "app/trust/reconnect_handshake.h"

#include "app/connection/control_connection.h"
#include "app/trust/device_store.h"
#include "protocol/base64.h"
#include "protocol/handshake_codec.h"
#include "protocol/handshake_crypto.h"
#include "protocol/p256.h"
#include "protocol/protocol_error.h"

namespace qv {

ReconnectHandshake::ReconnectHandshake(DeviceStore& devices, HostIdSource hostId)
    : devices_(devices), hostId_(std::move(hostId)) {}

QCoro::Task<std::shared_ptr<ControlConnection>> ReconnectHandshake::run(HandshakeContext& context) {
    std::optional<DeviceKeys> keys = co_await devices_.lookup(context.deviceId);
    if (!keys) {
        // The flush is awaited before throwing, so the answer goes out before the handshake ends
        // as failed.
        writeHandshakeMessage(*context.socket, Json{{"t", "unknown"}});
        co_await flushHandshake(*context.socket);
        throw ProtocolError("unknown device");
    }

    const P256KeyPair ephemeral = P256KeyPair::generate();
    const Bytes deviceEphemeral = requireBase64Member(context.firstMessage, "epub");
    const Bytes hostNonce = randomBytes(16);
    const auto& hostEphemeral = ephemeral.publicKey();
    writeHandshakeMessage(*context.socket, Json{{"t", "hello-key"},
                                                {"v", kProtocolVersion},
                                                {"id", hostId_().toStdString()},
                                                {"epub", base64Encode(hostEphemeral)},
                                                {"nonce", base64Encode(hostNonce)}});

    const Bytes deviceNonce = requireBase64Member(context.firstMessage, "nonce");
    // The transcript covers both nonces and both ephemeral keys, so a signature from one session
    // does not fit another with a different host nonce.
    const Digest256 transcript =
        handshake::sessionTranscript(deviceNonce, hostNonce, deviceEphemeral, hostEphemeral);

    const Json auth = co_await readHandshakeMessage(*context.frames, kNextMessageTimeout);
    // A missing member becomes null, which is neither "auth" nor a string, so it ends as a bad
    // signature, just as undecodable base64 does.
    const Json type = auth.value("t", Json());
    const Json signature = auth.value("sig", Json());
    std::optional<Bytes> der;
    if (signature.is_string())
        der = base64Decode(signature.get<std::string>());
    if (type != "auth" || !der ||
        !ecdsaP256Verify(keys->publicKey, handshake::sessionProof(transcript), *der)) {
        throw ProtocolError("bad device signature");
    }

    const std::optional<std::array<std::uint8_t, 32>> shared = ephemeral.ecdh(deviceEphemeral);
    if (!shared)
        throw ProtocolError("bad key");
    const handshake::DirectionKeys directions =
        handshake::directionKeys(keys->secret, *shared, transcript);
    // The socket is moved out here, so the context no longer owns one after this.
    co_return std::make_shared<ControlConnection>(std::move(context.socket), context.frames,
                                                  context.deviceId, directions.hostToDevice,
                                                  directions.deviceToHost);
}

}  // namespace qv
