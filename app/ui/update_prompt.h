#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

#include "app/update/update_front.h"

namespace qv {

class RunnerCalls;

// The updater's face in the window: the question whether to install a build
// and the short notices about checks and downloads.
class UpdatePrompt : public QObject, public UpdateFront {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
public:
    static constexpr std::chrono::seconds kNoticeTime{4};

    UpdatePrompt(RunnerCalls& runner, QString serverName);

    // Shortens how long a notice stays, for tests.
    void setNoticeTime(std::chrono::milliseconds time) { noticeTimer_.setInterval(time); }
    // Nothing is asked or shown until the window can show it.
    void setContentReady(bool ready) { contentReady_ = ready; }

    bool isOpen() const { return open_; }
    QString title() const;
    QString explanation() const;
    QString notice() const { return notice_; }

    // The person's answer: true for "Install".
    Q_INVOKABLE void answer(bool install);

    QString versionText() override;
    bool available() const override { return contentReady_; }
    void showWindow() override;
    QCoro::Task<bool> askToInstall(const UpdateOffer& offer) override;
    void notify(Notice notice) override;
    void notifyCheckFailed(const QString& reason) override;

signals:
    void changed();
    void answered(bool install);

private:
    RunnerCalls& runner_;
    QString serverName_;
    bool contentReady_ = false;
    bool open_ = false;
    QString version_;
    QString notice_;
    QTimer noticeTimer_;
};

}  // namespace qv
