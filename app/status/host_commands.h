#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace qv {

class DeviceStore;
class HostServer;
class PairingStatus;
class Preferences;

// The commands a person gives the running host from outside its window (a
// second start of the program) and, later, from the window and tray.
class HostCommands {
public:
    using WallClock = std::function<qint64()>;  // milliseconds since the epoch

    // Remembers when each device was last connected, for `devices`.
    HostCommands(HostServer& server, PairingStatus& pairing, DeviceStore& devices,
                 Preferences& preferences, WallClock now = {});

    // One command line ("approve", "deny", "show", "devices", "disconnect ID",
    // "unpair ID" with the id percent-encoded); the reply, "ok" on success.
    // "devices" answers "ok " and a JSON array: id, name, os, paired ("at"),
    // last connected ("seen", 0 for never) and "connected" now.
    QString run(const QString& line);

    // Forgets the device, then closes its connections without a notice.
    QCoro::Task<> unpair(QString deviceId);

private:
    QString deviceList();
    void recordSeen(const QString& deviceId);

    HostServer& server_;
    PairingStatus& pairing_;
    DeviceStore& devices_;
    Preferences& preferences_;
    WallClock now_;
};

}  // namespace qv
