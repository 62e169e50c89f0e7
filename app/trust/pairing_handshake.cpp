/*
 * Pairs a device through an exchange of JSON messages and then turns the same socket into an
 * encrypted connection. admitted() leaves its verdict in the context and run() acts on it, so
 * admitted() has to come first. run() offers the host's ephemeral key, checks the device's proof,
 * waits for the user's decision, stores the device and only then confirms. The ECDH result and the
 * transcript feed both the code the user compares and the secret that is stored. Refusals and
 * errors leave run() as exceptions.
 */
#include "app/trust/pairing_handshake.h"

#include <QLoggingCategory>

#include "app/connection/control_connection.h"
#include "app/trust/approval_broker.h"
#include "app/trust/device_name.h"
#include "app/trust/device_store.h"
#include "app/trust/pairing_guard.h"
#include "app/trust/pairing_permission.h"
#include "protocol/base64.h"
#include "protocol/handshake_codec.h"
#include "protocol/handshake_crypto.h"
#include "protocol/p256.h"
#include "protocol/protocol_error.h"

namespace qv {

Q_LOGGING_CATEGORY(lcPairing, "qv.pairing")

PairingHandshake::PairingHandshake(DeviceStore& devices, PairingGuard& guard,
                                   ApprovalBroker& approvals, IdentitySource identity,
                                   Events events, PeerCheck mayPair)
    : devices_(devices),
      guard_(guard),
      approvals_(approvals),
      identity_(std::move(identity)),
      events_(std::move(events)),
      mayPairFrom_(mayPair ? std::move(mayPair) : PeerCheck(&qv::mayPairFrom)) {}

// Flushes before throwing, so that the refusal can go out before the exception ends the handshake.
// It never returns normally, so callers need no return after awaiting it. The reason travels only
// in the exception; the device just sees pair-denied.
QCoro::Task<> PairingHandshake::refuse(HandshakeContext& context, const char* why) {
    writeHandshakeMessage(*context.socket, Json{{"t", "pair-denied"}});
    co_await flushHandshake(*context.socket);
    throw ProtocolError(why);
}

void PairingHandshake::admitted(HandshakeContext& context) {
    // The guard's lookups come first because the default peer check may have to list the network
    // interfaces.
    context.pairingAllowed =
        !guard_.paused() && !guard_.coolingDown(context.addressKey) && mayPairFrom_(context.peer);
}

QCoro::Task<std::shared_ptr<ControlConnection>> PairingHandshake::run(HandshakeContext& context) {
    if (!context.pairingAllowed)
        co_await refuse(context, "pairing not allowed");
    const Json& hello = context.firstMessage;
    const std::optional<Bytes> commitment = base64Member(hello, "commit");
    // The commitment is compared with a SHA-256 digest later, hence 32 bytes. This check and the
    // device key check sit before the try block, so a malformed first message does not count
    // toward the pause.
    if (!commitment || commitment->size() != 32)
        throw ProtocolError("bad commitment");
    const std::optional<Bytes> deviceKey = base64Member(hello, "dkey");
    if (!deviceKey || !isValidP256PublicKey(*deviceKey))
        throw ProtocolError("bad device key");

    // One copy serves both the key offer and the transcript, so the id cannot change between them
    // while the coroutine waits.
    const HostIdentity identity = identity_();
    const P256KeyPair ephemeral = P256KeyPair::generate();
    const auto& hostEphemeral = ephemeral.publicKey();

    // From the key offer until the signature checks out, every failure counts
    // toward the pause: that is where someone without the device's key fails.
    std::array<std::uint8_t, 32> shared{};
    Digest256 transcript{};
    try {
        if (!writeHandshakeMessage(*context.socket, Json{{"t", "pair-key"},
                                                         {"v", kProtocolVersion},
                                                         {"id", identity.id.toStdString()},
                                                         {"name", identity.name.toStdString()},
                                                         {"os", identity.os.toStdString()},
                                                         {"epub", base64Encode(hostEphemeral)}})) {
            throw ProtocolError("write failed");
        }
        const Json proof = co_await readHandshakeMessage(*context.frames, kNextMessageTimeout);
        const std::optional<Bytes> deviceEphemeral = base64Member(proof, "epub");
        if (!deviceEphemeral)
            throw ProtocolError("bad handshake");
        // The device sent this hash before it saw the host's key, so it cannot pick an ephemeral
        // key afterwards to steer the pairing code.
        if (!constantTimeEqual(sha256(*deviceEphemeral), *commitment)) {
            throw ProtocolError("commitment mismatch");
        }
        const auto ecdh = ephemeral.ecdh(*deviceEphemeral);
        if (!ecdh)
            throw ProtocolError("bad key");
        shared = *ecdh;
        // Covers both ephemeral keys, both ids and the device's long-term key. The signature is
        // checked against it, so a proof made for another host or exchange does not fit.
        transcript = handshake::pairTranscript(*deviceEphemeral, hostEphemeral,
                                               context.deviceId.toStdString(),
                                               identity.id.toStdString(), *deviceKey);
        const std::optional<Bytes> signature = base64Member(proof, "sig");
        if (!signature ||
            !ecdsaP256Verify(*deviceKey, handshake::pairProof(transcript), *signature)) {
            throw ProtocolError("bad device signature");
        }
    } catch (const std::exception&) {
        // True just for the failure that starts a pause, so observers are not told about each
        // failed attempt.
        if (guard_.recordFailure()) {
            qCWarning(lcPairing) << "pairing paused after repeated failed attempts";
            if (events_.paused)
                events_.paused();
        }
        throw;
    }

    PairingApproval approval;
    approval.deviceId = context.deviceId;
    approval.deviceName = sanitizeDeviceText(hello.value("name", Json()), kDefaultDeviceName);
    approval.deviceOs = sanitizeDeviceText(hello.value("os", Json()), QString());
    approval.code = QString::fromStdString(handshake::pairingCode(shared, transcript));
    approval.address = embeddedIpv4(context.peer).toString();
    const QString name = approval.deviceName;
    const QString os = approval.deviceOs;

    if (context.markAwaitingApproval)
        context.markAwaitingApproval(true);
    const ApprovalBroker::Outcome outcome = co_await approvals_.request(approval, *context.frames);
    if (context.markAwaitingApproval)
        context.markAwaitingApproval(false);
    // Every outcome but Allowed ends in this block, because refuse() throws.
    if (outcome != ApprovalBroker::Outcome::Allowed) {
        // Only a prompt that was actually shown earns its address a cool-down.
        if (outcome == ApprovalBroker::Outcome::Denied)
            guard_.startCooldown(context.addressKey);
        co_await refuse(context, "pairing denied");
    }

    const Bytes secret = handshake::pairedSecret(shared, transcript);
    // A store that fails (a locked keyring, one that never answers) ends the
    // pairing with a refusal the device can show, not a silent timeout.
    std::optional<QString> storeError;
    try {
        co_await devices_.add(context.deviceId, name, os, *deviceKey, secret);
    } catch (const std::exception& e) {
        // A catch handler cannot contain co_await, so the text is carried out and the refusal is
        // sent after the block.
        storeError = QString::fromUtf8(e.what());
    }
    if (storeError) {
        qCWarning(lcPairing).noquote() << "pairing with" << name << "failed:" << *storeError;
        if (events_.storeFailed)
            events_.storeFailed(name, *storeError);
        co_await refuse(context, "device not stored");
    }
    if (events_.paired)
        events_.paired();
    // Sent only once add() has finished, so a device that receives it has already been stored.
    writeHandshakeMessage(*context.socket, Json{{"t", "pair-ok"}});
    const handshake::DirectionKeys keys = handshake::directionKeys(secret, shared, transcript);
    // The socket moves into the connection here, so the context's socket must not be used
    // afterwards; pair-ok has to be written before this.
    co_return std::make_shared<ControlConnection>(std::move(context.socket), context.frames,
                                                  context.deviceId, keys.hostToDevice,
                                                  keys.deviceToHost);
}

}  // namespace qv
