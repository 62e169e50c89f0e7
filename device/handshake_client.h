#pragma once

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

// Proves a paired device to the host and keys the connection for the session.
SessionKeys reconnect(DeviceConnection& connection, const std::string& deviceId,
                      const P256KeyPair& signingKey, ByteSpan pairedSecret,
                      DeviceConnection::Millis timeout);

}  // namespace qv::device
