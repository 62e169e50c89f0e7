#include "app/host_info.h"

#include <gtest/gtest.h>
#include <QProcess>

#include "app/discovery/network_addresses.h"

namespace qv {
namespace {

TEST(NetworkAddresses, AdapterRules) {
    const std::vector<InterfaceRecord> interfaces = {
        {"Wi-Fi", {QHostAddress("192.168.1.5")}, false},
        {"WLAN 2", {QHostAddress("192.168.2.5")}, false},
        {"Wireless Network Connection", {QHostAddress("192.168.3.5")}, false},
        {"Ethernet",
         {QHostAddress("10.0.0.2"), QHostAddress("fe80::1"), QHostAddress("10.0.0.3")},
         false},
        {"Ethernet 2", {QHostAddress("10.0.1.2")}, false},
        {"wlp3s0", {QHostAddress("10.0.2.2")}, true},  // the kernel knows it is wireless
        {"vEthernet (WSL)", {QHostAddress("172.20.0.1")}, false},
        {"VirtualBox Host-Only", {QHostAddress("192.168.56.1")}, false},
        {"Bluetooth Network", {QHostAddress("10.9.9.9")}, false},
        {"tailscale0", {QHostAddress("100.100.1.1")}, false},
        {"docker0", {QHostAddress("172.17.0.1")}, false},
        {"lo", {QHostAddress("127.0.0.1")}, false},
        {"eth1", {QHostAddress("169.254.3.3"), QHostAddress("2001:db8::5")}, false},
    };
    const std::vector<AddressEntry> expected = {
        {"192.168.1.5", false}, {"192.168.2.5", false}, {"192.168.3.5", false}, {"10.0.0.2", true},
        {"10.0.0.3", true},     {"10.0.1.2", true},     {"10.0.2.2", false},
    };
    EXPECT_EQ(addressesFrom(interfaces), expected);
    EXPECT_TRUE(addressesFrom({{"docker0", {QHostAddress("172.17.0.1")}, false}}).empty());
}

// The real machine, read independently with `ip`: every IPv4 address of a
// non-virtual interface except loopback and link-local, in the system's order.
TEST(NetworkAddresses, MatchTheSystemsOwnList) {
    QProcess ip;
    ip.start("ip", {"-o", "-4", "addr", "show"});
    ASSERT_TRUE(ip.waitForFinished(5000));
    ASSERT_EQ(ip.exitCode(), 0);
    std::vector<QString> expected;
    for (const QString& line : QString::fromUtf8(ip.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.simplified().split(' ');
        if (f.size() < 4)
            continue;
        const QString name = f[1];
        const QHostAddress address(f[3].section('/', 0, 0));
        if (isVirtualAdapter(name) || address.isLoopback() || address.isLinkLocal())
            continue;
        expected.push_back(address.toString());
    }
    std::vector<QString> listed;
    for (const AddressEntry& entry : hostAddresses())
        listed.push_back(entry.ip);
    EXPECT_EQ(listed, expected);
}

TEST(HostInfo, MembersInOrderAndOnlyWhatTheHostCanDo) {
    const HostIdentity identity{"id", "Den", "linux"};
    const std::vector<AddressEntry> addresses = {{"192.168.1.5", true}};
    EXPECT_EQ(writeJson(buildHostInfo(identity, addresses, nullptr)),
              R"({"name":"Den","os":"linux","services":["audio"],)"
              R"("addresses":[{"ip":"192.168.1.5","wired":true}]})");
    const HostCoreFeatures withTouch{true, true}, withoutTouch{false, true};
    EXPECT_EQ(writeJson(buildHostInfo(identity, {}, &withTouch)),
              R"({"name":"Den","os":"linux","services":["audio","screen"],"addresses":[],)"
              R"("touch":true,"menus":true})");
    EXPECT_EQ(writeJson(buildHostInfo(identity, {}, &withoutTouch)),
              R"({"name":"Den","os":"linux","services":["audio","screen"],"addresses":[],)"
              R"("menus":true})");
    const HostCoreFeatures withoutMenus{false, false};
    EXPECT_EQ(writeJson(buildHostInfo(identity, {}, &withoutMenus)),
              R"({"name":"Den","os":"linux","services":["audio","screen"],"addresses":[]})");
}

}  // namespace
}  // namespace qv
