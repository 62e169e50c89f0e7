#include "app/update/updater.h"

#include <QDir>
#include <QPointer>

#include "app/settings/preference_keys.h"
#include "app/settings/preferences.h"
#include "app/update/update_check.h"
#include "app/update/update_download.h"
#include "app/update/update_front.h"
#include "app/update/update_signature.h"

namespace qv {

Updater::Updater(UpdateSource source, Preferences& preferences, UpdateFront& front,
                 QStringList installCommand, UpdateSchedule schedule)
    : source_(std::move(source)),
      preferences_(preferences),
      front_(front),
      installer_(std::move(installCommand)),
      schedule_(schedule),
      tempRoot_(QDir::tempPath()) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        // After the first check, one a day.
        timer_.setInterval(schedule_.every);
        check(false);
    });
    connect(&installer_, &UpdateInstaller::finished, this, &Updater::installerEnded);
}

void Updater::start() {
    timer_.start(schedule_.first);
}

QCoro::Task<> Updater::check(bool manual) {
    QPointer<Updater> alive(this);
    const UpdateCheckResult result = co_await checkForUpdate(source_, front_.versionText());
    const std::optional<UpdateOffer>& offer = result.offer;
    if (!alive)
        co_return;
    // A package already being installed is not offered on top of itself.
    if (!front_.available() || installer_.running()) {
        emit checkDone();
        co_return;
    }
    if (!offer) {
        // Only a check that worked may say "up to date".
        if (manual && !source_.configured())
            front_.notify(UpdateFront::Notice::NoServer);
        else if (manual && !result.failure.isEmpty())
            front_.notifyCheckFailed(result.failure);
        else if (manual)
            front_.notify(UpdateFront::Notice::UpToDate);
        emit checkDone();
        co_return;
    }
    if (!manual && preferences_.integer(prefkeys::kUpdateOffered) == offer->build) {
        emit checkDone();
        co_return;
    }
    preferences_.setInteger(prefkeys::kUpdateOffered, offer->build);
    front_.showWindow();
    const bool install = co_await front_.askToInstall(*offer);
    if (!alive)
        co_return;
    if (install) {
        front_.notify(UpdateFront::Notice::Downloading);
        const bool started = co_await downloadAndInstall(*offer);
        if (!alive)
            co_return;
        if (!started)
            front_.notify(UpdateFront::Notice::NotVerified);
    }
    emit checkDone();
}

QCoro::Task<bool> Updater::downloadAndInstall(UpdateOffer offer) {
    const std::optional<QString> package = co_await downloadUpdate(source_, offer, tempRoot_);
    co_return package&& installer_.start(*package, offer);
}

void Updater::installerEnded(int exitCode) {
    if (exitCode == 0)
        emit installed();
    else if (exitCode != UpdateInstaller::kDismissed)
        front_.notify(UpdateFront::Notice::NotVerified);
}

}  // namespace qv
