#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/discovery/avahi/advertisement.h"

namespace qv {

// Keeps the host advertised on the local network while hosting is on, and
// what went wrong with it. Observers connect to `changed` and re-read.
class Advertiser : public QObject {
    Q_OBJECT
public:
    // Describes the service to advertise (from a fresh identity each time);
    // without it the host is not advertised.
    void setServiceSource(std::function<ServiceDescription()> source) {
        source_ = std::move(source);
    }

    // Advertises while `active` (listening with hosting enabled); withdraws otherwise.
    void setActive(bool active);
    // Tries again after the daemon refused the registration.
    void readvertise();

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

    std::function<ServiceDescription()> source_;
    std::unique_ptr<Advertisement> advertisement_;
    bool active_ = false;
    std::optional<QString> error_;
    bool blocked_ = false;
};

}  // namespace qv
