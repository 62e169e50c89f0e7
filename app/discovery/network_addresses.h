#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <vector>

namespace qv {

// An IPv4 address devices can use to come back without discovery.
struct AddressEntry {
    QString ip;
    bool wired = true;

    bool operator==(const AddressEntry&) const = default;
};

// What the system reports of one network interface.
struct InterfaceRecord {
    QString name;
    QList<QHostAddress> addresses;
    bool reportedWireless = false;  // the kernel says it is a wireless device
};

// Adapters of virtual machines, containers, VPNs, tunnels and Bluetooth.
bool isVirtualAdapter(const QString& name);
bool hasWirelessName(const QString& name);

// The address list from the given interfaces, in their order.
std::vector<AddressEntry> addressesFrom(const std::vector<InterfaceRecord>& interfaces);

// The address list of this machine.
std::vector<AddressEntry> hostAddresses();

}  // namespace qv
