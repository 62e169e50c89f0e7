#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/util/clock.h"
#include "protocol/control_message.h"

namespace qv {

class ControlConnection;
class DiagnosticLog;
class HostCore;
class LockState;
class StreamController;

// A viewer's PIN or password for the PC's lock screen: handed to the host
// core library (which passes it to the lock-screen service), at most one
// every three seconds, never written anywhere. The viewer hears back only
// if the PC is still locked fifteen seconds later; a successful unlock shows
// itself through the stream controller's lock notices.
class UnlockRequests : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSpacing{3000};
    static constexpr std::chrono::seconds kWait{15};
    static constexpr std::chrono::milliseconds kPollInterval{500};

    // `lock` is null without the host core library: requests are only logged.
    UnlockRequests(HostCore* core, StreamController* stream, LockState* lock, const Clock& clock,
                   DiagnosticLog& log);
    ~UnlockRequests() override;

    void handle(ControlConnection& connection, const ControlMessage& message);
    // Shortens the wait between checks, for tests.
    void setPollInterval(std::chrono::milliseconds interval) { poll_.setInterval(interval); }

private:
    // A viewer waiting to hear whether its request unlocked the PC.
    struct Waiting {
        std::weak_ptr<ControlConnection> sender;
        Clock::TimePoint deadline;
    };

    void check();
    bool stillLocked() const;

    HostCore* core_;
    StreamController* stream_;
    LockState* lock_;
    const Clock& clock_;
    DiagnosticLog& log_;
    std::optional<Clock::TimePoint> lastAttempt_;
    // The waits are checked on a timer this object owns, so nothing outlives it.
    std::vector<Waiting> waiting_;
    QTimer poll_;
};

}  // namespace qv
