#pragma once

#include <QCoroTask>
#include <QString>

#include "app/update/update_offer.h"

namespace qv {

// What the updater needs from the window: the running version, whether the
// window can show anything, bringing it forward, the question and the notices.
class UpdateFront {
public:
    enum class Notice { Downloading, UpToDate, NotVerified, NoServer };

    virtual ~UpdateFront() = default;
    virtual QString versionText() = 0;
    virtual bool available() const = 0;
    virtual void showWindow() = 0;
    // True only when the person chose to install.
    virtual QCoro::Task<bool> askToInstall(const UpdateOffer& offer) = 0;
    virtual void notify(Notice notice) = 0;
    // A check asked for by the person could not tell whether there is an update.
    virtual void notifyCheckFailed(const QString& reason) = 0;
};

}  // namespace qv
