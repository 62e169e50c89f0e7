/*
 * Runs one pairing question at a time as a coroutine: request() publishes the question, sleeps on
 * the wake signal and looks at the state after each wake. The user's decision, the timer and the
 * device's frame stream all raise that same signal.
 */
#include "app/trust/approval_broker.h"

#include <QCoroSignal>
#include <QTimer>

#include "app/connection/frame_stream.h"

namespace qv {

void ApprovalBroker::setLimits(std::chrono::milliseconds prompt,
                               std::chrono::milliseconds overall) {
    promptLimit_ = prompt;
    overallLimit_ = overall;
}

bool ApprovalBroker::decide(bool allow) {
    // The first decision stands; a second one is refused even before request() has resumed to
    // collect it.
    if (!pending_ || decision_)
        return false;
    // Stored before the signal, because the woken request() reads it.
    decision_ = allow;
    emit wake();
    return true;
}

bool ApprovalBroker::decide(quint64 serial, bool allow) {
    if (!pending_ || pending_->serial != serial)
        return false;
    return decide(allow);
}

QCoro::Task<ApprovalBroker::Outcome> ApprovalBroker::request(PairingApproval approval,
                                                             FrameStream& frames) {
    if (pending_)
        co_return Outcome::AnotherPending;

    approval.serial = nextSerial_++;
    const quint64 serial = approval.serial;
    pending_ = std::move(approval);
    decision_.reset();
    emit changed();

    QTimer limit;
    limit.setSingleShot(true);
    // The shorter limit applies, so 60 s with the defaults of 60 and 90.
    limit.start(std::min(promptLimit_, overallLimit_));
    const auto onTimeout = connect(&limit, &QTimer::timeout, this, &ApprovalBroker::wake);
    const auto onFrames = connect(&frames, &FrameStream::changed, this, &ApprovalBroker::wake);

    bool allowed = false;
    while (true) {
        // Checked before the timeout and the stream, so a decision already made still counts when
        // either coincides with it.
        if (decision_) {
            allowed = *decision_;
            break;
        }
        // Anything from the device, or its leaving, while the user decides
        // means the device is not waiting for this answer: deny.
        if (frames.frameReadyOrEnded() || !limit.isActive())
            break;
        co_await qCoro(this, &ApprovalBroker::wake);
    }
    disconnect(onTimeout);
    disconnect(onFrames);

    if (pending_ && pending_->serial == serial) {
        // Copied before the reset below; it is empty when the request ended without a decision.
        lastDecision_ = decision_;
        pending_.reset();
        decision_.reset();
        emit changed();
    }
    co_return allowed ? Outcome::Allowed : Outcome::Denied;
}

}  // namespace qv
