#include "app/status/host_status.h"

#include "app/connection/host_server.h"
#include "app/discovery/advertiser.h"
#include "app/stream/screen_sharing.h"
#include "app/trust/pairing_status.h"

namespace qv {

HostStatus::HostStatus(HostServer& server, PairingStatus& pairing, Advertiser& advertiser,
                       ScreenSharing& sharing)
    : server_(server), pairing_(pairing), advertiser_(advertiser), sharing_(sharing) {
    connect(&sharing_, &ScreenSharing::changed, this, &HostStatus::changed);
    connect(&server_, &HostServer::changed, this, &HostStatus::changed);
    connect(&pairing_, &PairingStatus::changed, this, &HostStatus::changed);
    connect(&advertiser_, &Advertiser::changed, this, &HostStatus::changed);
}

QString HostStatus::summary() const {
    QString state;
    if (server_.startError()) {
        state = QStringLiteral("Could not start hosting: %1").arg(*server_.startError());
    } else if (!server_.isRunning()) {
        state = QStringLiteral("Starting...");
    } else {
        state = QStringLiteral("Hosting %1 on TCP port %2.")
                    .arg(server_.hostingEnabled() ? QStringLiteral("enabled")
                                                  : QStringLiteral("paused"))
                    .arg(server_.tcpPort());
    }
    if (pairing_.paused())
        state += QStringLiteral("\nPairing is paused for a while after repeated failed attempts.");
    if (pairing_.problem())
        state += '\n' + *pairing_.problem();
    if (pairing_.keptInFileBecause()) {
        state += QStringLiteral(
                     "\nPairings are kept in a file only you can read; the keyring "
                     "could not take them: %1.")
                     .arg(*pairing_.keptInFileBecause());
    }
    if (sharing_.state() == ScreenSharing::State::Asking) {
        state += QStringLiteral(
            "\nA device is waiting to see the screen: answer the screen-sharing dialog on this "
            "PC.");
    } else if (sharing_.state() == ScreenSharing::State::Refused) {
        state += QStringLiteral("\nScreen sharing was refused on this PC.");
    }
    if (advertiser_.error())
        state += QStringLiteral("\nNot advertised on the network: %1").arg(*advertiser_.error());
    return state;
}

QString HostStatus::connectionsLine() const {
    return QStringLiteral("%1 device connection(s).").arg(server_.connections().size());
}

const std::optional<PairingApproval>& HostStatus::pendingApproval() const {
    return pairing_.pending();
}

QString HostStatus::describe(const PairingApproval& approval) {
    const QString os = approval.deviceOs.isEmpty() ? QString() : " (" + approval.deviceOs + ")";
    return QStringLiteral("Pairing request from %1%2 at %3. Code: %4 %5")
        .arg(approval.deviceName, os, approval.address, approval.code.left(3),
             approval.code.mid(3));
}

}  // namespace qv
