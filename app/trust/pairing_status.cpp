/*
 * Passes the approval broker's changes on, and stores failures and storage reasons before emitting
 * `changed`, so observers that re-read find the new state.
 */
#include "app/trust/pairing_status.h"

namespace qv {

PairingStatus::PairingStatus(const Clock& clock) : guard_(clock) {
    connect(&approvals_, &ApprovalBroker::changed, this, &PairingStatus::changed);
    pauseTimer_.setSingleShot(true);
    connect(&pauseTimer_, &QTimer::timeout, this, &PairingStatus::changed);
}

// Starting a running timer restarts it, so only the end of the latest pause is announced.
void PairingStatus::pauseStarted() {
    pauseTimer_.start(PairingGuard::kPauseLength);
    emit changed();
}

std::optional<QString> PairingStatus::problem() const {
    if (!failure_)
        return std::nullopt;
    return QStringLiteral("Could not pair %1: %2.").arg(failure_->device, failure_->reason);
}

void PairingStatus::failed(QString device, QString reason) {
    failure_ = Failure{std::move(device), std::move(reason)};
    emit changed();
}

// Only the failure is cleared; the reason for keeping pairings in a file stays.
void PairingStatus::completed() {
    failure_.reset();
    emit changed();
}

void PairingStatus::keptInFile(QString reason) {
    keptInFileBecause_ = std::move(reason);
    emit changed();
}

}  // namespace qv
