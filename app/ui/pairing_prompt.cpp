#include "app/ui/pairing_prompt.h"

#include "app/trust/pairing_status.h"
#include "app/ui/runner_calls.h"

namespace qv {

PairingPrompt::PairingPrompt(PairingStatus& pairing, RunnerCalls& runner)
    : pairing_(pairing), runner_(runner) {
    connect(&pairing_, &PairingStatus::changed, this, &PairingPrompt::follow);
}

void PairingPrompt::setContentReady(bool ready) {
    contentReady_ = ready;
    follow();
}

QString PairingPrompt::title() const {
    return qtTrId("allowDeviceToConnect").arg(deviceName_);
}

QString PairingPrompt::explanation() const {
    return qtTrId("onlyAllowIfShowsCode").arg(deviceName_);
}

void PairingPrompt::follow() {
    const auto& pending = pairing_.pending();
    if (pending && pending->serial != serial_ && contentReady_) {
        runner_.call(QStringLiteral("showWindow"));
        serial_ = pending->serial;
        deviceName_ = pending->deviceName;
        code_ = pending->code;
        address_ = pending->address;
        emit changed();
    } else if (!pending && serial_ != 0) {
        serial_ = 0;
        emit changed();
    }
}

void PairingPrompt::decide(bool allow) {
    const quint64 serial = serial_;
    if (serial == 0)
        return;
    serial_ = 0;
    emit changed();
    pairing_.approvals().decide(serial, allow);
}

}  // namespace qv
