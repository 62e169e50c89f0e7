#include "app/machine/unlock_requests.h"

#include <algorithm>

#include "app/connection/control_connection.h"
#include "app/machine/lock_state.h"
#include "app/machine/unlock_text.h"
#include "app/native/host_core.h"
#include "app/stream/stream_controller.h"
#include "protocol/message_type.h"

namespace qv {

namespace {

QString serviceSuffix(int result) {
    if (result == -1)
        return QStringLiteral(" (not the service's pipe)");
    if (result == -2)
        return QStringLiteral(" (sending failed)");
    if (result < -2)
        return QStringLiteral(" (no connection, system error %1)").arg(-result - 2);
    return {};
}

const QString& yesNo(bool value) {
    static const QString yes = QStringLiteral("true");
    static const QString no = QStringLiteral("false");
    return value ? yes : no;
}

}  // namespace

UnlockRequests::UnlockRequests(HostCore* core, StreamController* stream, LockState* lock,
                               const Clock& clock, DiagnosticLog& log)
    : core_(core), stream_(stream), lock_(lock), clock_(clock), log_(log) {
    poll_.setInterval(kPollInterval);
    connect(&poll_, &QTimer::timeout, this, &UnlockRequests::check);
}

UnlockRequests::~UnlockRequests() = default;

void UnlockRequests::handle(ControlConnection& connection, const ControlMessage& message) {
    const bool lockedHere = stream_ && stream_->lockedNoPicture();
    log_.write(QStringLiteral("device sent a PIN or password; locked here: %1").arg(yesNo(lockedHere)));
    const Clock::TimePoint now = clock_.now();
    const bool spaced = !lastAttempt_ || now - *lastAttempt_ >= kSpacing;
    std::optional<QString> text;
    if (core_ && lock_ && lockedHere && spaced)
        text = decodeUnlockText(message.payload.span());
    message.payload.wipe();
    if (!text)
        return;
    lastAttempt_ = now;
    const int result = core_->machine().unlock(std::u16string_view(
        reinterpret_cast<const char16_t*>(text->utf16()), std::size_t(text->size())));
    const qsizetype units = text->size();
    std::fill(text->begin(), text->end(), QChar(0));
    log_.write(QStringLiteral("unlock: %1 characters, service took it: %2%3")
                   .arg(units)
                   .arg(yesNo(result == 1), serviceSuffix(result)));
    waiting_.push_back({connection.weak_from_this(), clock_.now() + kWait});
    poll_.start();
}

bool UnlockRequests::stillLocked() const {
    return stream_->lockedNoPicture() && lock_->evaluate();
}

void UnlockRequests::check() {
    // An unlock that worked is told by the stream's own lock notices.
    if (!stillLocked()) {
        waiting_.clear();
        poll_.stop();
        return;
    }
    const Clock::TimePoint now = clock_.now();
    std::erase_if(waiting_, [&](const Waiting& w) {
        if (now < w.deadline)
            return false;
        const std::shared_ptr<ControlConnection> sender = w.sender.lock();
        if (sender && stream_->isViewer(*sender)) {
            const std::uint8_t stillLockedNotice = 2;
            sender->send(msg::kLockState, ByteSpan(&stillLockedNotice, 1));
        }
        return true;
    });
    if (waiting_.empty())
        poll_.stop();
}

}  // namespace qv
