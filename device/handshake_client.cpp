#include "device/handshake_client.h"

#include "protocol/base64.h"
#include "protocol/handshake_codec.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv::device {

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

    const Bytes hostEphemeral = requireBase64Member(reply, "epub");
    const Bytes hostNonce = requireBase64Member(reply, "nonce");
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

std::string formatCode(const std::string& code) {
    if (code.size() != 6)
        return code;
    return code.substr(0, 3) + " " + code.substr(3);
}

PairingOutcome pair(DeviceConnection& connection, const DeviceIdentity& device,
                    const std::function<void(const std::string& code)>& showCode,
                    DeviceConnection::Millis timeout, DeviceConnection::Millis decisionTimeout) {
    const P256KeyPair ephemeral = P256KeyPair::generate();
    const Digest256 commitment = sha256(ephemeral.publicKey());
    Json hello{{"id", device.id},
               {"v", 3},
               {"t", "pair"},
               {"commit", base64Encode(commitment)},
               {"dkey", base64Encode(device.signingKey.publicKey())}};
    if (!device.name.empty())
        hello["name"] = device.name;
    if (!device.os.empty())
        hello["os"] = device.os;
    connection.writeHandshake(hello);

    const Json offer = connection.readHandshake(timeout);
    if (offer.value("t", Json()) == "pair-denied")
        throw HandshakeRefused("pair-denied");
    if (offer.value("t", Json()) != "pair-key")
        throw ProtocolError("bad handshake");
    PairingOutcome outcome;
    outcome.hostId = offer.value("id", std::string());
    outcome.hostName = offer.value("name", std::string());
    outcome.hostOs = offer.value("os", std::string());
    const Bytes hostEphemeral = requireBase64Member(offer, "epub");

    const auto shared = ephemeral.ecdh(hostEphemeral);
    if (!shared)
        throw ProtocolError("bad key");
    const Digest256 transcript =
        handshake::pairTranscript(ephemeral.publicKey(), hostEphemeral, device.id, outcome.hostId,
                                  device.signingKey.publicKey());
    connection.writeHandshake(
        Json{{"epub", base64Encode(ephemeral.publicKey())},
             {"sig", base64Encode(device.signingKey.sign(handshake::pairProof(transcript)))}});
    if (showCode)
        showCode(handshake::pairingCode(*shared, transcript));

    const Json decision = connection.readHandshake(decisionTimeout);
    if (decision.value("t", Json()) == "pair-denied")
        throw HandshakeRefused("pair-denied");
    if (decision.value("t", Json()) != "pair-ok")
        throw ProtocolError("bad handshake");
    outcome.pairedSecret = handshake::pairedSecret(*shared, transcript);
    outcome.keys = handshake::directionKeys(outcome.pairedSecret, *shared, transcript);
    connection.setKeys(outcome.keys.deviceToHost, outcome.keys.hostToDevice);
    return outcome;
}

Json exchangeInformation(DeviceConnection& connection, const Json& deviceInfo,
                         DeviceConnection::Millis timeout) {
    connection.sendMessage(msg::kDeviceInfo, asBytes(writeJson(deviceInfo)));
    while (true) {
        std::optional<ControlMessage> message = connection.receiveMessage(timeout);
        if (!message)
            throw ProtocolError("closed");
        if (message->type != msg::kHostInfo)
            continue;
        std::optional<Json> info = parseJsonObject(message->payload.span());
        if (!info)
            throw ProtocolError("bad info");
        return std::move(*info);
    }
}

}  // namespace qv::device
