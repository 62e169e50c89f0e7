/*
 * Checks two address rules from tables of cases: which addresses count as local, and whether a
 * public peer shares a network prefix with one of the host's interfaces.
 */
#include "app/trust/pairing_permission.h"

#include <gtest/gtest.h>

#include "protocol/handshake_crypto.h"

namespace qv {
namespace {

TEST(PairingPermission, LocalAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.1", true},
        {"172.32.0.1", false},
        {"100.64.0.1", true},
        {"100.128.0.1", false},
        {"192.168.4.4", true},
        {"169.254.1.1", true},
        {"8.8.8.8", false},
        {"::ffff:192.168.1.9", true},
        {"::ffff:8.8.8.8", false},
        {"::1", true},
        {"fe80::1", true},
        {"fd12::1", true},
        {"2001:db8::1", false},
    };
    for (const auto& [address, local] : cases) {
        EXPECT_EQ(isLocalAddress(QHostAddress(QString::fromLatin1(address))), local) << address;
    }
}

TEST(PairingPermission, PublicPeersMustShareAnInterfacePrefix) {
    const QList<QHostAddress> interfaces = {QHostAddress("127.0.0.1"), QHostAddress("fe80::5"),
                                            QHostAddress("203.0.113.10"),
                                            QHostAddress("2001:db8:5:6::10")};
    const std::pair<const char*, bool> cases[] = {
        {"203.0.113.200", true},
        {"::ffff:203.0.113.7", true},
        {"203.0.114.1", false},
        {"2001:db8:5:6:ffff::1", true},
        {"2001:db8:5:7::1", false},
        {"127.0.0.9", false},  // loopback interface addresses do not count
    };
    for (const auto& [address, shared] : cases) {
        EXPECT_EQ(sharesInterfacePrefix(QHostAddress(QString::fromLatin1(address)), interfaces),
                  shared)
            << address;
    }
}

}  // namespace
}  // namespace qv
