#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <optional>

#include "runner/lock_screen_service.h"

namespace qv {

// The lock-screen service's state as the last check found it. A check asks
// systemctl and compares two programs, which can take seconds (systemctl
// waits for a busy service manager): it runs on a thread of its own, never
// on the event loop. Asking for the state starts a check when the answer is
// older than kMaxAge and none runs; changed() follows a check whose answer
// differs from the one before.
class ServiceStateWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kMaxAge{2000};

    explicit ServiceStateWatch(LockScreenService service, QObject* parent = nullptr);
    ~ServiceStateWatch() override;

    // None until the first check has ended.
    std::optional<QString> state();
    // A check now, unless one runs (after the service was installed, say).
    void checkNow();

signals:
    void changed();

private:
    void checked();

    LockScreenService service_;
    std::optional<QString> state_;
    QElapsedTimer age_;  // since the last check began; invalid before the first
    QThreadPool worker_;
    QFutureWatcher<QString> check_;
};

}  // namespace qv
