#include "app/machine/lock_state.h"

namespace qv {

LockState::LockState(Sources sources, const Clock& clock, DiagnosticLog& log)
    : sources_(std::move(sources)), clock_(clock), log_(log) {}

bool LockState::evaluate() {
    const bool locked = sources_.sessionLocked && sources_.sessionLocked();
    refreshStatus();
    const bool usable =
        status_ && (*status_ == QLatin1String("ready") || *status_ == QLatin1String("outdated"));
    const QString line = QStringLiteral("locked %1, lock screen service %2")
                             .arg(locked ? QStringLiteral("true") : QStringLiteral("false"),
                                  status_.value_or(QStringLiteral("?")));
    if (line != lastLine_) {
        lastLine_ = line;
        log_.write(line);
    }
    return locked && usable;
}

void LockState::refreshStatus() {
    const Clock::TimePoint now = clock_.now();
    if (status_ && statusTime_ && now - *statusTime_ <= kStatusMaxAge)
        return;
    status_ = sources_.serviceStatus ? sources_.serviceStatus() : std::nullopt;
    statusTime_ = now;
}

}  // namespace qv
