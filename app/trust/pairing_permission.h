#pragma once

#include <QHostAddress>
#include <QList>

namespace qv {

// IPv4-mapped IPv6 addresses as the IPv4 address they carry; others unchanged.
QHostAddress embeddedIpv4(const QHostAddress& address);

// Loopback, link-local and private ranges (IPv4-mapped peers judged by their IPv4 address).
bool isLocalAddress(const QHostAddress& peer);

// True when the peer shares the /24 (IPv4) or /64 (IPv6) of one of the given
// interface addresses; loopback and link-local interface addresses do not count.
bool sharesInterfacePrefix(const QHostAddress& peer, const QList<QHostAddress>& interfaceAddresses);

// Whether a device at this address may ask to pair at all (pause and
// cool-down aside): only from the local network.
bool mayPairFrom(const QHostAddress& peer);

}  // namespace qv
