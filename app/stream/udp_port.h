#pragma once

#include <QHostAddress>
#include <functional>

#include "protocol/bytes.h"

namespace qv {

// One place the host sends and receives media datagrams through.
class UdpPort {
public:
    // Every datagram that arrives, with its sender and the port it came in on.
    using Receiver = std::function<void(ByteSpan datagram, const QHostAddress& address,
                                        quint16 port, UdpPort& via)>;

    virtual ~UdpPort() = default;
    virtual void send(ByteSpan datagram, const QHostAddress& address, quint16 port) = 0;
    // Datagrams accepted but not yet on the network.
    virtual int queued() const = 0;

    // How often the network refused more (reset by the diagnostics line).
    int busy() const { return busy_; }
    void resetBusy() { busy_ = 0; }

protected:
    int busy_ = 0;
};

}  // namespace qv
