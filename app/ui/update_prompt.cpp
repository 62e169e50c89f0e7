#include "app/ui/update_prompt.h"

#include <QCoroSignal>

#include "app/ui/runner_calls.h"

namespace qv {

UpdatePrompt::UpdatePrompt(RunnerCalls& runner, QString serverName)
    : runner_(runner), serverName_(std::move(serverName)) {
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(kNoticeTime);
    connect(&noticeTimer_, &QTimer::timeout, this, [this] {
        notice_.clear();
        emit changed();
    });
}

QString UpdatePrompt::title() const {
    return qtTrId("updateAvailable").arg(version_);
}

QString UpdatePrompt::explanation() const {
    return qtTrId("updateSourceExplanation").arg(serverName_);
}

void UpdatePrompt::answer(bool install) {
    if (!open_)
        return;
    open_ = false;
    emit changed();
    emit answered(install);
}

QString UpdatePrompt::versionText() {
    return runner_.callText(QStringLiteral("version"));
}

void UpdatePrompt::showWindow() {
    runner_.call(QStringLiteral("showWindow"));
}

QCoro::Task<bool> UpdatePrompt::askToInstall(const UpdateOffer& offer) {
    // One question at a time: the one already shown gets the answer.
    if (open_)
        co_return false;
    version_ = offer.version;
    open_ = true;
    emit changed();
    const bool install = co_await qCoro(this, &UpdatePrompt::answered);
    co_return install;
}

void UpdatePrompt::notify(Notice notice) {
    switch (notice) {
        case Notice::Downloading:
            notice_ = qtTrId("downloadingUpdate");
            break;
        case Notice::UpToDate:
            notice_ = qtTrId("upToDate");
            break;
        case Notice::NotVerified:
            notice_ = qtTrId("updateNotVerified");
            break;
        case Notice::NoServer:
            notice_ = qtTrId("noUpdateServer");
            break;
    }
    noticeTimer_.start();
    emit changed();
}

void UpdatePrompt::notifyCheckFailed(const QString& reason) {
    notice_ = qtTrId("couldntCheckForUpdates").arg(reason);
    noticeTimer_.start();
    emit changed();
}

}  // namespace qv
