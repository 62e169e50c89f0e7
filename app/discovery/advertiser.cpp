#include "app/discovery/advertiser.h"

#include <QLoggingCategory>

namespace qv {

Q_LOGGING_CATEGORY(lcAdvertiser, "qv.discovery")

Advertiser::Advertiser() {
    retry_.setInterval(kRetryInterval);
    connect(&retry_, &QTimer::timeout, this, &Advertiser::readvertise);
}

void Advertiser::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        start();
    } else {
        stop();
        retry_.stop();
    }
}

void Advertiser::setBlocked(bool blocked) {
    blocked_ = blocked;
    if (blocked && active_)
        retry_.start();
    else
        retry_.stop();
}

void Advertiser::readvertise() {
    if (active_ && blocked_)
        start();
}

void Advertiser::start() {
    stop();
    error_.reset();
    if (!source_)
        return;
    try {
        advertisement_ = Advertisement::start(source_());
    } catch (const AdvertisementRefused& e) {
        error_ = QString::fromUtf8(e.what());
        if (!blocked_)  // once, not at every retry
            qCWarning(lcAdvertiser) << "the DNS-SD service refused the advertisement:" << *error_;
        setBlocked(true);
        emit changed();
        return;
    } catch (const std::exception& e) {
        error_ = QString::fromUtf8(e.what());
        qCWarning(lcAdvertiser) << "not advertised on the network:" << *error_;
        emit changed();
        return;
    }
    connect(advertisement_.get(), &Advertisement::started, this, [this] {
        if (!blocked_)
            return;
        setBlocked(false);
        emit changed();
    });
    connect(advertisement_.get(), &Advertisement::failed, this,
            [this](const QString& text, bool refused) {
                setBlocked(refused);
                if (!refused)
                    emit failed(text);
                emit changed();
            });
    emit changed();
}

void Advertiser::stop() {
    advertisement_.reset();
}

}  // namespace qv
