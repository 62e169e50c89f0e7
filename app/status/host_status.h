#pragma once

#include <QObject>
#include <QString>

#include "app/trust/approval_broker.h"

namespace qv {

class Advertiser;
class HostServer;
class PairingStatus;
class ScreenSharing;

// What the host tells the person at the PC, read by every front end (the
// terminal now, the window and tray later) from the objects that own the
// state. Emits `changed` whenever any of them changes.
class HostStatus : public QObject {
    Q_OBJECT
public:
    HostStatus(HostServer& server, PairingStatus& pairing, Advertiser& advertiser,
               ScreenSharing& sharing);

    // The state in a few lines: hosting, pairing pause or problem, advertising,
    // the desktop's sharing dialog.
    QString summary() const;
    // "N device connection(s).", which changes with every connection.
    QString connectionsLine() const;
    // The pairing request waiting for the user, if any.
    const std::optional<PairingApproval>& pendingApproval() const;
    // "Pairing request from NAME (OS) at ADDRESS. Code: 123 456"
    static QString describe(const PairingApproval& approval);

signals:
    void changed();

private:
    HostServer& server_;
    PairingStatus& pairing_;
    Advertiser& advertiser_;
    ScreenSharing& sharing_;
};

}  // namespace qv
