/*
 * Decides from a peer's address whether it may pair. Fixed local ranges are tried first, and the
 * machine's interface addresses are listed only when those do not match. IPv4 addresses wrapped in
 * IPv6 are unwrapped first, so both forms get the same answer.
 */
#include "app/trust/pairing_permission.h"

#include <QNetworkInterface>
#include <array>

namespace qv {

namespace {

bool inSubnet(const QHostAddress& address, const char* network, int prefix) {
    return address.isInSubnet(QHostAddress(QString::fromLatin1(network)), prefix);
}

}  // namespace

QHostAddress embeddedIpv4(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool isLocalAddress(const QHostAddress& peerAddress) {
    const QHostAddress peer = embeddedIpv4(peerAddress);
    if (peer.isLoopback() || peer.isLinkLocal())
        return true;
    if (peer.protocol() == QAbstractSocket::IPv4Protocol) {
        // The /12 covers second octets 16 to 31, the /10 covers 64 to 127.
        return inSubnet(peer, "10.0.0.0", 8) || inSubnet(peer, "172.16.0.0", 12) ||
               inSubnet(peer, "100.64.0.0", 10) || inSubnet(peer, "192.168.0.0", 16);
    }
    return inSubnet(peer, "fc00::", 7);
}

bool sharesInterfacePrefix(const QHostAddress& peerAddress,
                           const QList<QHostAddress>& interfaceAddresses) {
    const QHostAddress peer = embeddedIpv4(peerAddress);
    const bool peerIsV4 = peer.protocol() == QAbstractSocket::IPv4Protocol;
    for (const QHostAddress& local : interfaceAddresses) {
        // Such an interface address would match only peers that isLocalAddress() already accepts.
        if (local.isLoopback() || local.isLinkLocal())
            continue;
        const bool localIsV4 = local.protocol() == QAbstractSocket::IPv4Protocol;
        if (localIsV4 != peerIsV4)
            continue;
        // The prefix length is assumed, not read from the interface: IPv4 peers must share the
        // first three octets, IPv6 peers the first 64 bits.
        if (peer.isInSubnet(local, peerIsV4 ? 24 : 64))
            return true;
    }
    return false;
}

bool mayPairFrom(const QHostAddress& peer) {
    if (isLocalAddress(peer))
        return true;
    return sharesInterfacePrefix(peer, QNetworkInterface::allAddresses());
}

}  // namespace qv
