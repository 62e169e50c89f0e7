#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "app/trust/approval_broker.h"
#include "app/trust/pairing_guard.h"
#include "app/util/clock.h"

namespace qv {

// Everything the user sees of pairing: the request waiting for a decision,
// the pause after repeated failures, why the last allowed pairing could not
// be completed, and where pairings are kept when the keyring cannot take
// them. Observers connect to `changed` and re-read.
class PairingStatus : public QObject {
    Q_OBJECT
public:
    explicit PairingStatus(const Clock& clock);

    PairingGuard& guard() { return guard_; }
    ApprovalBroker& approvals() { return approvals_; }
    bool paused() const { return guard_.paused(); }
    const std::optional<PairingApproval>& pending() const { return approvals_.pending(); }
    struct Failure {
        QString device;
        QString reason;
    };
    const std::optional<Failure>& failure() const { return failure_; }
    // The last failure as one English line, for the terminal.
    std::optional<QString> problem() const;
    // Why pairings go to the user-only file; set once the keyring failed to take one.
    const std::optional<QString>& keptInFileBecause() const { return keptInFileBecause_; }

    // Starts the timer that tells observers when a pause has run out.
    void pauseStarted();
    void failed(QString device, QString reason);
    void completed();
    void keptInFile(QString reason);

signals:
    void changed();

private:
    PairingGuard guard_;
    ApprovalBroker approvals_;
    QTimer pauseTimer_;
    std::optional<Failure> failure_;
    std::optional<QString> keptInFileBecause_;
};

}  // namespace qv
