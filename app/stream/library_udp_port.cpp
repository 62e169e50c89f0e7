#include "app/stream/library_udp_port.h"

#include <algorithm>
#include <array>

#include "protocol/byte_order.h"

namespace qv {

namespace {

// The raw address bytes (4 or 16) the library takes; on the stack, as this
// runs for every datagram.
struct RawAddress {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t size = 0;
};

RawAddress rawAddress(const QHostAddress& address) {
    RawAddress raw;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        storeBigEndian(raw.bytes.data(), address.toIPv4Address());
        raw.size = 4;
    } else {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        std::copy_n(v6.c, 16, raw.bytes.begin());
        raw.size = 16;
    }
    return raw;
}

}  // namespace

std::unique_ptr<LibraryUdpPort> LibraryUdpPort::open(CaptureBinding& core, quint16 port,
                                                     Receiver receiver) {
    std::unique_ptr<LibraryUdpPort> udp(new LibraryUdpPort(core));
    LibraryUdpPort* self = udp.get();
    const bool opened =
        core.udpOpen(port, [self, receiver = std::move(receiver)](
                               SharedBytes datagram, const QHostAddress& address, quint16 from) {
            receiver(datagram.span(), address, from, *self);
        });
    if (!opened) {
        core.udpClose();
        return nullptr;
    }
    return udp;
}

LibraryUdpPort::~LibraryUdpPort() {
    core_.udpClose();
}

void LibraryUdpPort::send(ByteSpan datagram, const QHostAddress& address, quint16 port) {
    if (datagram.size() > kMaxDatagram)
        return;
    const RawAddress raw = rawAddress(address);
    core_.udpSend(ByteSpan(raw.bytes.data(), raw.size), port, datagram);
}

}  // namespace qv
