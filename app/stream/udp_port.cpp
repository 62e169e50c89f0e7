/*
 * Moves media datagrams over UDP in two ways behind one send interface: through a port opened in
 * the capture library, or through a Qt socket owned by the port object. The library variant passes
 * datagrams on to the core, while the socket variant puts them in a bounded queue that flush()
 * drains with non-blocking sends. When the kernel refuses more, flush() stops, and the write
 * notifier, the retry timer or a later send() resumes it. Arriving datagrams reach the receiver
 * together with the port object, so a reply can leave the way the request came.
 */
#include "app/stream/udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <QNetworkDatagram>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cerrno>

#include "protocol/byte_order.h"

namespace qv {

namespace {

// 4 MiB, or 4,194,304 bytes; this is a request, which the kernel may cap at its own limit.
constexpr int kSendBuffer = 4 * 1024 * 1024;

// The raw address bytes (4 or 16) the library takes; on the stack, as this
// runs for every datagram.
struct RawAddress {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t size = 0;
};

// Anything not tagged as IPv4 takes the 16-byte branch, an IPv4-mapped IPv6 address included, so
// `size` follows the address's own tag.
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

// ---- Library port ---------------------------------------------------------------

std::unique_ptr<LibraryUdpPort> LibraryUdpPort::open(CaptureBinding& core, quint16 port,
                                                     Receiver receiver) {
    std::unique_ptr<LibraryUdpPort> udp(new LibraryUdpPort(core));
    // The callback keeps this bare pointer. Moving the unique_ptr to the caller does not move the
    // object, so the pointer holds until the port is destroyed.
    LibraryUdpPort* self = udp.get();
    const bool opened =
        core.udpOpen(port, [self, receiver = std::move(receiver)](
                               SharedBytes datagram, const QHostAddress& address, quint16 from) {
            // The span views bytes held by the lambda's `datagram` parameter, so a receiver that
            // needs them after returning has to copy them.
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
    // An oversized datagram is dropped without telling the caller, since send() returns nothing.
    if (datagram.size() > kMaxDatagram)
        return;
    const RawAddress raw = rawAddress(address);
    core_.udpSend(ByteSpan(raw.bytes.data(), raw.size), port, datagram);
}

// ---- Application socket -----------------------------------------------------------

SocketUdpPort::SocketUdpPort(const Clock& clock, Receiver receiver)
    : clock_(clock), receiver_(std::move(receiver)) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetry);
    connect(&retry_, &QTimer::timeout, this, [this] {
        // The notifier or send() may have resumed the queue before the timer fires; then there is
        // nothing left to do.
        if (blocked_)
            flush();
    });
    connect(&socket_, &QUdpSocket::readyRead, this, &SocketUdpPort::readPending);
}

std::unique_ptr<SocketUdpPort> SocketUdpPort::open(const QHostAddress& any, quint16 port,
                                                   const Clock& clock, Receiver receiver) {
    std::unique_ptr<SocketUdpPort> udp(new SocketUdpPort(clock, std::move(receiver)));
    if (!udp->socket_.bind(any, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return nullptr;
    // The descriptor exists only once bind() has created the socket, so the options and the
    // notifier have to come after it.
    const int fd = int(udp->socket_.socketDescriptor());
    // Media is for the local network only: it never needs to pass a router.
    const int hops = 1;
    if (any.protocol() == QAbstractSocket::IPv6Protocol)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &hops, sizeof hops);
    else
        ::setsockopt(fd, IPPROTO_IP, IP_TTL, &hops, sizeof hops);
    // A large buffer absorbs the burst of one frame's datagrams.
    udp->socket_.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                 QVariant(kSendBuffer));
    udp->writable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // A UDP socket is writable nearly all the time, so an enabled notifier would fire without
    // pause. It is switched on only by blocked().
    udp->writable_->setEnabled(false);
    connect(udp->writable_.get(), &QSocketNotifier::activated, udp.get(), [self = udp.get()] {
        // Must come before flush(): if the kernel refuses again, blocked() re-enables the
        // notifier, and disabling it afterwards would lose that wake-up.
        self->writable_->setEnabled(false);
        self->flush();
    });
    return udp;
}

void SocketUdpPort::readPending() {
    // Drains everything that is waiting, because QUdpSocket does not signal readyRead again while
    // a datagram is left unread.
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_.receiveDatagram();
        if (!datagram.isValid())
            continue;
        const QByteArray data = datagram.data();
        receiver_(ByteSpan(reinterpret_cast<const std::uint8_t*>(data.constData()),
                           std::size_t(data.size())),
                  datagram.senderAddress(), quint16(datagram.senderPort()), *this);
    }
}

void SocketUdpPort::send(ByteSpan datagram, const QHostAddress& address, quint16 port) {
    // The bytes are copied, so the caller's buffer may be reused as soon as send() returns.
    queue_.push_back(Entry{Bytes(datagram.begin(), datagram.end()), address, port});
    // Overflow discards from the front: the oldest datagrams are lost and the one just added
    // stays.
    while (queue_.size() > kQueueLimit)
        queue_.pop_front();
    // While blocked, datagrams only pile up in the queue. Once the last refusal is older than
    // kBlockedPatience, a send tries again itself instead of waiting for the notifier or timer.
    if (!blocked_ || clock_.now() - blockedSince_ > kBlockedPatience)
        flush();
}

void SocketUdpPort::flush() {
    // Cleared up front; blocked() sets it again if the kernel still refuses.
    blocked_ = false;
    const int fd = int(socket_.socketDescriptor());
    const bool ipv6Socket = socket_.localAddress().protocol() == QAbstractSocket::IPv6Protocol;
    while (!queue_.empty()) {
        const Entry& entry = queue_.front();
        sockaddr_storage to{};
        socklen_t length = 0;
        bool isV4 = false;
        const quint32 v4 = entry.address.toIPv4Address(&isV4);
        // The socket's family decides the form, not the address alone. An IPv4 socket also accepts
        // a mapped address, which toIPv4Address() unwraps; an IPv6 socket gets IPv4 targets in
        // mapped form from toIPv6Address().
        if (!ipv6Socket && isV4) {
            auto* in = reinterpret_cast<sockaddr_in*>(&to);
            in->sin_family = AF_INET;
            in->sin_port = htons(entry.port);
            in->sin_addr.s_addr = htonl(v4);
            length = sizeof(sockaddr_in);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(entry.port);
            const Q_IPV6ADDR raw = entry.address.toIPv6Address();
            std::copy_n(raw.c, 16, in6->sin6_addr.s6_addr);
            length = sizeof(sockaddr_in6);
        }
        const ssize_t sent = ::sendto(fd, entry.datagram.data(), entry.datagram.size(),
                                      MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), length);
        // These errors mean "full for now", so the entry stays at the front and goes out first
        // next time, which keeps the order.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
            blocked();
            return;
        }
        queue_.pop_front();  // sent, or refused for good: either way it is done
    }
}

void SocketUdpPort::blocked() {
    busy_ += 1;
    blocked_ = true;
    blockedSince_ = clock_.now();
    // A running timer is left alone, so repeated refusals cannot keep pushing the retry back.
    if (!retry_.isActive())
        retry_.start();
    writable_->setEnabled(true);
}

}  // namespace qv
