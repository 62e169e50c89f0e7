#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <cstdint>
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
// sent once per device, and launching an app from the list. The library is
// read (lists, icons, launches) on a thread of its own, one read at a time,
// never on the event loop: the first subscription of a run makes every icon.
class AppsAndWindows : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kWindowInterval{1};
    static constexpr std::chrono::seconds kAppCacheAge{60};

    // `stream` is null without the host core library; `locked` tells whether
    // the PC is locked (nothing is listed then).
    AppsAndWindows(HostCore& core, StreamController* stream, const Clock& clock,
                   std::function<bool()> locked);
    ~AppsAndWindows() override;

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
        // Subscriptions asked for and answered; a read answers those asked
        // before it began (inRead), later ones wait for the next.
        std::uint64_t asked = 1;
        std::uint64_t answered = 0;
        std::uint64_t inRead = 0;
        bool answeredByRead() const { return inRead > answered; }
    };
    // What one read found, made on the reader thread.
    struct Reading {
        std::vector<Json> windows;
        std::optional<std::vector<Json>> apps;     // when they were due
        std::map<std::string, std::string> icons;  // Base64, empty for none
    };

    Subscriber* find(const ControlConnection& connection);
    void unsubscribe(const ControlConnection& connection);
    // Starts a read, or asks for one more after the read in flight.
    void read();
    QCoro::Task<> readAndSend();
    static Reading readLibrary(HostCore& core, bool withApps, std::set<std::string> knownIcons);
    void sendWindows(const std::vector<Json>& windows);
    void sendApps(Subscriber& subscriber);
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
    QThreadPool reader_;
    bool reading_ = false;
    bool readAgain_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
