#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/util/clock.h"
#include "protocol/control_message.h"
#include "protocol/json_util.h"

namespace qv {

class ControlConnection;
class HostCore;
class StreamController;

// The PC's apps and open windows for the devices that asked for them: the
// window list checked every second and sent when it (or the captured window)
// changed, the app list on subscribing, each icon made once per host run and
// sent once per device, and launching an app from the list.
class AppsAndWindows : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kWindowInterval{1};
    static constexpr std::chrono::seconds kAppCacheAge{60};

    // `stream` is null without the host core library; `locked` tells whether
    // the PC is locked (nothing is listed then).
    AppsAndWindows(HostCore& core, StreamController* stream, const Clock& clock,
                   std::function<bool()> locked);

    void handleSubscribe(ControlConnection& connection, const ControlMessage& message);
    void handleLaunch(ControlConnection& connection, const ControlMessage& message);
    // A connection ended: it no longer listens.
    void leave(ControlConnection& connection);

    std::size_t subscriberCount() const { return subscribers_.size(); }
    bool isSubscriber(const ControlConnection& connection) const;
    bool timerRunning() const { return timer_.isActive(); }
    // Shortens the window timer, for tests.
    void setWindowInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }

private:
    struct Subscriber {
        std::shared_ptr<ControlConnection> connection;
        std::set<std::string> sentIcons;  // bundles sent, or found to have no icon
    };

    Subscriber* find(const ControlConnection& connection);
    void unsubscribe(const ControlConnection& connection);
    // Every subscriber when `only` is null (and only when the list changed).
    void sendWindows(Subscriber* only);
    void sendApps(Subscriber& subscriber);
    // The cached Base64 icon of a bundle, made on first need; empty when none.
    const std::string& icon(const std::string& bundle);
    bool available() const;

    HostCore& core_;
    StreamController* stream_;
    const Clock& clock_;
    std::function<bool()> locked_;
    std::vector<Subscriber> subscribers_;
    std::map<std::string, std::string> icons_;
    std::optional<std::vector<Json>> apps_;
    Clock::TimePoint appsTime_{};
    std::optional<std::string> lastWindows_;
    QTimer timer_;
};

}  // namespace qv
