#include "app/trust/pairing_status.h"

namespace qv {

PairingStatus::PairingStatus(const Clock& clock) : guard_(clock) {
    connect(&approvals_, &ApprovalBroker::changed, this, &PairingStatus::changed);
    pauseTimer_.setSingleShot(true);
    connect(&pauseTimer_, &QTimer::timeout, this, &PairingStatus::changed);
}

void PairingStatus::pauseStarted() {
    pauseTimer_.start(PairingGuard::kPauseLength);
    emit changed();
}

void PairingStatus::failed(QString problem) {
    problem_ = std::move(problem);
    emit changed();
}

void PairingStatus::completed() {
    problem_.reset();
    emit changed();
}

}  // namespace qv
