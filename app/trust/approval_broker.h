#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

#include "app/connection/admission_control.h"

namespace qv {

class FrameStream;

// What the user is asked about: who wants to pair, from where, and the code
// both screens show.
struct PairingApproval {
    quint64 serial = 0;
    QString deviceId;
    QString deviceName;
    QString deviceOs;
    QString code;     // six digits
    QString address;  // without an IPv4-mapped prefix
};

// The one pairing request waiting for the user. It is settled by the user's
// decision, or denied when the device sends anything or leaves meanwhile, or
// when the user takes too long.
class ApprovalBroker : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Allowed, Denied, AnotherPending };

    static constexpr std::chrono::seconds kPromptLimit{60};
    static constexpr std::chrono::seconds kOverallLimit{90};

    const std::optional<PairingApproval>& pending() const { return pending_; }
    // How the last request that was pending ended: the user's decision, or
    // nothing when it was withdrawn (the device went, time ran out).
    const std::optional<bool>& lastDecision() const { return lastDecision_; }

    // Asks the user; `frames` is watched for anything the device sends or its leaving.
    QCoro::Task<Outcome> request(PairingApproval approval, FrameStream& frames);

    // The user's decision on the pending request; false when nothing is pending.
    bool decide(bool allow);
    // The same, only while the request `serial` is the pending one: a decision
    // for a request that was withdrawn meanwhile must not settle a newer one.
    bool decide(quint64 serial, bool allow);

    // Shortens the limits, for tests that must not wait a minute.
    void setLimits(std::chrono::milliseconds prompt, std::chrono::milliseconds overall);

signals:
    void changed();
    void wake();

private:
    std::optional<PairingApproval> pending_;
    std::optional<bool> decision_;
    std::optional<bool> lastDecision_;
    quint64 nextSerial_ = 1;
    std::chrono::milliseconds promptLimit_ = kPromptLimit;
    std::chrono::milliseconds overallLimit_ = kOverallLimit;
};

}  // namespace qv
