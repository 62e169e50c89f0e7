#include "app/connection/address_key.h"

namespace qv {

namespace {

bool isV4Mapped(const Q_IPV6ADDR& a) {
    for (int i = 0; i < 10; ++i) {
        if (a[i] != 0)
            return false;
    }
    return a[10] == 0xFF && a[11] == 0xFF;
}

}  // namespace

QString addressKey(const QHostAddress& address) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toString();
    const Q_IPV6ADDR a = address.toIPv6Address();
    if (isV4Mapped(a) || address.isLoopback())
        return address.toString();
    QString key;
    key.reserve(16);
    for (int i = 0; i < 8; ++i)
        key += QStringLiteral("%1").arg(a[i], 2, 16, QLatin1Char('0'));
    return key;
}

}  // namespace qv
