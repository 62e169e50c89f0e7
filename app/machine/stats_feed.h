#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "protocol/control_message.h"

namespace qv {

class ControlConnection;
class HostCore;

// A live feed of the PC's statistics for the devices that asked for it: one
// snapshot at once, then one every two seconds, read on a worker (one read at
// a time) and sent to every subscriber. Nothing is read while the PC is locked.
class StatsFeed : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kInterval{2};
    // The library measures rates between two reads, so its first read gives
    // zeros: the feed's first snapshot is a second read this long after it.
    static constexpr std::chrono::milliseconds kFirstRateSpan{250};

    // `core` is null without the host core library: subscriptions are refused.
    StatsFeed(HostCore* core, std::function<bool()> locked);
    ~StatsFeed() override;

    void handleSubscribe(ControlConnection& connection, const ControlMessage& message);
    // A connection ended: it no longer receives statistics.
    void leave(ControlConnection& connection);

    std::size_t subscriberCount() const { return subscribers_.size(); }
    bool timerRunning() const { return timer_.isActive(); }
    // Shortens the interval, for tests.
    void setInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }
    void setFirstRateSpan(std::chrono::milliseconds span) { firstRateSpan_ = span; }

private:
    QCoro::Task<> send();
    void remove(const ControlConnection& connection);

    HostCore* core_;
    std::function<bool()> locked_;
    std::vector<std::shared_ptr<ControlConnection>> subscribers_;
    bool inFlight_ = false;
    bool primed_ = false;  // the library has a previous sample to measure rates from
    std::chrono::milliseconds firstRateSpan_ = kFirstRateSpan;
    QTimer timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
