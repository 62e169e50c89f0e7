#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "device/device_connection.h"
#include "protocol/handshake_crypto.h"
#include "protocol/p256.h"

namespace qv::device {

// The host answered with one of its explicit refusals ("unknown", "pair-denied").
class HandshakeRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SessionKeys {
    std::string hostId;
    handshake::DirectionKeys keys;
};

struct DeviceIdentity {
    std::string id;
    P256KeyPair signingKey;
    std::string name;
    std::string os;
};

struct PairingOutcome {
    std::string hostId;
    std::string hostName;
    std::string hostOs;
    Bytes pairedSecret;
    handshake::DirectionKeys keys;
};

// Pairs with the host: `showCode` receives the six digits (both screens must
// show the same) before the device waits up to `decisionTimeout` for the
// user's answer on the host. Throws HandshakeRefused("pair-denied") when the
// host refuses, ProtocolError for anything else.
PairingOutcome pair(DeviceConnection& connection, const DeviceIdentity& device,
                    const std::function<void(const std::string& code)>& showCode,
                    DeviceConnection::Millis timeout, DeviceConnection::Millis decisionTimeout);

// The code as people read it: "123 456".
std::string formatCode(const std::string& code);

// Opens the session after either handshake: sends this device's information
// and returns the host's (HostInfo).
Json exchangeInformation(DeviceConnection& connection, const Json& deviceInfo,
                         DeviceConnection::Millis timeout);

// Proves a paired device to the host and keys the connection for the session.
SessionKeys reconnect(DeviceConnection& connection, const std::string& deviceId,
                      const P256KeyPair& signingKey, ByteSpan pairedSecret,
                      DeviceConnection::Millis timeout);

}  // namespace qv::device
