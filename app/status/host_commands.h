#pragma once

#include <QCoroTask>
#include <QString>

namespace qv {

class DeviceStore;
class HostServer;
class PairingStatus;

// The commands a person gives the running host from outside its window (a
// second start of the program) and, later, from the window and tray.
class HostCommands {
public:
    HostCommands(HostServer& server, PairingStatus& pairing, DeviceStore& devices)
        : server_(server), pairing_(pairing), devices_(devices) {}

    // One command line ("approve", "deny", "show", "disconnect ID",
    // "unpair ID" with the id percent-encoded); the reply, "ok" on success.
    QString run(const QString& line);

    // Forgets the device, then closes its connections without a notice.
    QCoro::Task<> unpair(QString deviceId);

private:
    HostServer& server_;
    PairingStatus& pairing_;
    DeviceStore& devices_;
};

}  // namespace qv
