#include "app/stream/linux/socket_udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <QNetworkDatagram>
#include <QVariant>

#include <algorithm>
#include <cerrno>

namespace qv {

namespace {

constexpr int kSendBuffer = 4 * 1024 * 1024;

}  // namespace

SocketUdpPort::SocketUdpPort(const Clock& clock, Receiver receiver)
    : clock_(clock), receiver_(std::move(receiver)) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetry);
    connect(&retry_, &QTimer::timeout, this, [this] {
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
    udp->writable_->setEnabled(false);
    connect(udp->writable_.get(), &QSocketNotifier::activated, udp.get(), [self = udp.get()] {
        self->writable_->setEnabled(false);
        self->flush();
    });
    return udp;
}

void SocketUdpPort::readPending() {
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
    queue_.push_back(Entry{Bytes(datagram.begin(), datagram.end()), address, port});
    while (queue_.size() > kQueueLimit)
        queue_.pop_front();
    if (!blocked_ || clock_.now() - blockedSince_ > kBlockedPatience)
        flush();
}

void SocketUdpPort::flush() {
    blocked_ = false;
    const int fd = int(socket_.socketDescriptor());
    const bool ipv6Socket = socket_.localAddress().protocol() == QAbstractSocket::IPv6Protocol;
    while (!queue_.empty()) {
        const Entry& entry = queue_.front();
        sockaddr_storage to{};
        socklen_t length = 0;
        bool isV4 = false;
        const quint32 v4 = entry.address.toIPv4Address(&isV4);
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
    if (!retry_.isActive())
        retry_.start();
    writable_->setEnabled(true);
}

}  // namespace qv
