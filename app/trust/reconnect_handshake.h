#pragma once

#include <functional>

#include "app/connection/handshake.h"

namespace qv {

class DeviceStore;

// A paired device proves itself: fresh ephemeral keys and nonces on both
// sides, a signature with the key it registered when pairing, and direction
// keys from the stored paired secret, so every session has new keys.
class ReconnectHandshake final : public HandshakeBranch {
public:
    using HostIdSource = std::function<QString()>;

    ReconnectHandshake(DeviceStore& devices, HostIdSource hostId);

    QCoro::Task<std::shared_ptr<ControlConnection>> run(HandshakeContext& context) override;

private:
    DeviceStore& devices_;
    HostIdSource hostId_;
};

}  // namespace qv
