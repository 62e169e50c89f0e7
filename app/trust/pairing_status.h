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
// the pause after repeated failures, and why the last allowed pairing could
// not be completed. Observers connect to `changed` and re-read.
class PairingStatus : public QObject {
    Q_OBJECT
public:
    explicit PairingStatus(const Clock& clock);

    PairingGuard& guard() { return guard_; }
    ApprovalBroker& approvals() { return approvals_; }
    bool paused() const { return guard_.paused(); }
    const std::optional<PairingApproval>& pending() const { return approvals_.pending(); }
    const std::optional<QString>& problem() const { return problem_; }

    // Starts the timer that tells observers when a pause has run out.
    void pauseStarted();
    void failed(QString problem);
    void completed();

signals:
    void changed();

private:
    PairingGuard guard_;
    ApprovalBroker approvals_;
    QTimer pauseTimer_;
    std::optional<QString> problem_;
};

}  // namespace qv
