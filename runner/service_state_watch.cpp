#include "runner/service_state_watch.h"

#include <QtConcurrent/QtConcurrentRun>

namespace qv {

ServiceStateWatch::ServiceStateWatch(LockScreenService service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {
    worker_.setMaxThreadCount(1);
    connect(&check_, &QFutureWatcher<QString>::finished, this, &ServiceStateWatch::checked);
}

// The pool waits for a check that still runs: systemctl's own waits bound it.
ServiceStateWatch::~ServiceStateWatch() {
    check_.disconnect(this);
}

std::optional<QString> ServiceStateWatch::state() {
    if (!age_.isValid() || age_.hasExpired(kMaxAge.count()))
        checkNow();
    return state_;
}

void ServiceStateWatch::checkNow() {
    if (check_.isRunning())
        return;
    age_.start();
    check_.setFuture(QtConcurrent::run(&worker_, [service = service_] { return service.state(); }));
}

void ServiceStateWatch::checked() {
    const QString found = check_.result();
    if (state_ == found)
        return;
    state_ = found;
    emit changed();
}

}  // namespace qv
