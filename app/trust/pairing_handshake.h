#pragma once

#include <functional>

#include "app/connection/handshake.h"
#include "app/settings/host_identity.h"

namespace qv {

class ApprovalBroker;
class DeviceStore;
class PairingGuard;

// A new device pairs: it commits to its ephemeral key before seeing ours,
// signs the exchange with its long-term key, and the user approves the code
// that both screens show. On success the device is stored and the connection
// goes straight on, encrypted.
class PairingHandshake final : public HandshakeBranch {
public:
    using IdentitySource = std::function<HostIdentity()>;
    using PeerCheck = std::function<bool(const QHostAddress&)>;

    // What the host's observers must hear about.
    struct Events {
        std::function<void()> paused;  // repeated failures paused pairing
        std::function<void()> paired;  // a device was added to the store
        // The user allowed the device but it could not be stored; the text says why.
        std::function<void(const QString& deviceName, const QString& why)> storeFailed;
    };

    PairingHandshake(DeviceStore& devices, PairingGuard& guard, ApprovalBroker& approvals,
                     IdentitySource identity, Events events, PeerCheck mayPairFrom = {});

    // Decides whether the peer may pair: not while pairing is paused or its
    // address cools down, and only from the local network.
    void admitted(HandshakeContext& context) override;
    QCoro::Task<std::shared_ptr<ControlConnection>> run(HandshakeContext& context) override;

private:
    QCoro::Task<> refuse(HandshakeContext& context, const char* why);

    DeviceStore& devices_;
    PairingGuard& guard_;
    ApprovalBroker& approvals_;
    IdentitySource identity_;
    Events events_;
    PeerCheck mayPairFrom_;
};

}  // namespace qv
