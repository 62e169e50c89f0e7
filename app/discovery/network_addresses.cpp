#include "app/discovery/network_addresses.h"

#include <QNetworkInterface>
#include <QRegularExpression>

#include "app/discovery/linux/wireless_interface.h"

namespace qv {

namespace {

bool usable(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
           !address.isLinkLocal();
}

}  // namespace

bool isVirtualAdapter(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^(docker|br-|veth|virbr|lxc|lxd|cni|flannel|cali|vmnet|vboxnet|tun|tap|"
                       "utun|wg|tailscale|zt|ham)|vEthernet|VirtualBox|VMware|Hyper-V|Loopback|"
                       "Bluetooth"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

bool hasWirelessName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("wi-?fi|wlan|wireless"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

std::vector<AddressEntry> addressesFrom(const std::vector<InterfaceRecord>& interfaces) {
    std::vector<AddressEntry> entries;
    for (const InterfaceRecord& adapter : interfaces) {
        if (isVirtualAdapter(adapter.name))
            continue;
        const bool wired = !adapter.reportedWireless && !hasWirelessName(adapter.name);
        for (const QHostAddress& address : adapter.addresses) {
            if (usable(address))
                entries.push_back({address.toString(), wired});
        }
    }
    return entries;
}

std::vector<AddressEntry> hostAddresses() {
    std::vector<InterfaceRecord> interfaces;
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        InterfaceRecord record{adapter.name(), {}, kernelSaysWireless(adapter.name())};
        for (const QNetworkAddressEntry& entry : adapter.addressEntries()) {
            record.addresses.push_back(entry.ip());
        }
        interfaces.push_back(std::move(record));
    }
    return addressesFrom(interfaces);
}

}  // namespace qv
