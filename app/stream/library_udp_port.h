#pragma once

#include <memory>

#include "app/native/capture_binding.h"
#include "app/stream/udp_port.h"

namespace qv {

// The host core library's endpoint: it queues and sends on its own threads.
class LibraryUdpPort final : public UdpPort {
public:
    static constexpr std::size_t kMaxDatagram = 65536;

    // Nothing when the library cannot open the port.
    static std::unique_ptr<LibraryUdpPort> open(CaptureBinding& core, quint16 port,
                                                Receiver receiver);
    ~LibraryUdpPort() override;

    void send(ByteSpan datagram, const QHostAddress& address, quint16 port) override;
    int queued() const override { return core_.udpQueued(); }

private:
    explicit LibraryUdpPort(CaptureBinding& core) : core_(core) {}

    CaptureBinding& core_;
};

}  // namespace qv
