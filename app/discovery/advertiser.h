#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/discovery/avahi/advertisement.h"

namespace qv {

// Keeps the host advertised on the local network while hosting is on, and
// what went wrong with it. Observers connect to `changed` and re-read. When
// the DNS-SD service refuses the registration (publishing not permitted), the
// advertiser is blocked and tries again every two seconds until it succeeds.
class Advertiser : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRetryInterval{2};

    Advertiser();

    // Describes the service to advertise (from a fresh identity each time);
    // without it the host is not advertised.
    void setServiceSource(std::function<ServiceDescription()> source) {
        source_ = std::move(source);
    }

    // Advertises while `active` (listening with hosting enabled); withdraws otherwise.
    void setActive(bool active);
    // Tries again after the daemon refused the registration.
    void readvertise();
    // Shortens the retry interval, for tests.
    void setRetryInterval(std::chrono::milliseconds interval) { retry_.setInterval(interval); }

    bool isAdvertised() const { return advertisement_ != nullptr; }
    const std::optional<QString>& error() const { return error_; }
    bool blocked() const { return blocked_; }

signals:
    void changed();
    // An error after the start that is not a refusal: the host reports it as
    // a start error.
    void failed(QString text);

private:
    void start();
    void stop();
    void setBlocked(bool blocked);

    std::function<ServiceDescription()> source_;
    std::unique_ptr<Advertisement> advertisement_;
    bool active_ = false;
    std::optional<QString> error_;
    bool blocked_ = false;
    QTimer retry_;
};

}  // namespace qv
