#pragma once

#include <QHostAddress>
#include <QString>

namespace qv {

// The key that rate limits, handshake counts and the pairing cool-down use for
// a peer: IPv4 peers by address, IPv6 peers by their /64 prefix, so one
// network cannot dodge the limits by hopping between its interface ids.
QString addressKey(const QHostAddress& address);

}  // namespace qv
