#pragma once

#include <QString>

// Every key the application keeps in its preferences, in one place.
namespace qv::prefkeys {

inline const QString kHostId = QStringLiteral("host.id");
inline const QString kDevices = QStringLiteral("host.devices.v2");
// When each paired device was last connected: a JSON object of device id to
// milliseconds since the epoch, written when a connection ends.
inline const QString kDevicesSeen = QStringLiteral("host.devices.seen");
// Which secret store holds the paired devices' secrets ("secret-service" or "file").
inline const QString kSecretStore = QStringLiteral("host.secrets.store");
inline const QString kLaunchAtLoginDefaulted = QStringLiteral("host.launchAtLoginDefaulted");
inline const QString kAskedScreen = QStringLiteral("host.askedScreen");
inline const QString kAskedControl = QStringLiteral("host.askedControl");
inline const QString kUpdateOffered = QStringLiteral("quorlaven.host.updateOffered");
// Ports, for running a second host beside the first.
inline const QString kTcpPort = QStringLiteral("host.port.tcp");
inline const QString kUdpPort = QStringLiteral("host.port.udp");

}  // namespace qv::prefkeys
