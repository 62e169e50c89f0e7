#include "device/handshake_client.h"

#include "protocol/base64.h"
#include "protocol/protocol_error.h"

namespace qv::device {

namespace {

Bytes decodeMember(const Json& message, const char* name) {
    auto it = message.find(name);
    if (it == message.end() || !it->is_string())
        throw ProtocolError("bad handshake");
    std::optional<Bytes> bytes = base64Decode(it->get_ref<const std::string&>());
    if (!bytes)
        throw ProtocolError("bad handshake");
    return std::move(*bytes);
}

}  // namespace

SessionKeys reconnect(DeviceConnection& connection, const std::string& deviceId,
                      const P256KeyPair& signingKey, ByteSpan pairedSecret,
                      DeviceConnection::Millis timeout) {
    const P256KeyPair ephemeral = P256KeyPair::generate();
    const Bytes nonce = randomBytes(16);
    connection.writeHandshake(Json{{"id", deviceId},
                                   {"v", 3},
                                   {"t", "hello"},
                                   {"epub", base64Encode(ephemeral.publicKey())},
                                   {"nonce", base64Encode(nonce)}});
    const Json reply = connection.readHandshake(timeout);
    if (reply.value("t", Json()) == "unknown")
        throw HandshakeRefused("unknown");
    if (reply.value("t", Json()) != "hello-key")
        throw ProtocolError("bad handshake");

    const Bytes hostEphemeral = decodeMember(reply, "epub");
    const Bytes hostNonce = decodeMember(reply, "nonce");
    const Digest256 transcript =
        handshake::sessionTranscript(nonce, hostNonce, ephemeral.publicKey(), hostEphemeral);
    connection.writeHandshake(
        Json{{"t", "auth"},
             {"sig", base64Encode(signingKey.sign(handshake::sessionProof(transcript)))}});

    const auto shared = ephemeral.ecdh(hostEphemeral);
    if (!shared)
        throw ProtocolError("bad key");
    SessionKeys session{reply.value("id", std::string()),
                        handshake::directionKeys(pairedSecret, *shared, transcript)};
    connection.setKeys(session.keys.deviceToHost, session.keys.hostToDevice);
    return session;
}

}  // namespace qv::device
