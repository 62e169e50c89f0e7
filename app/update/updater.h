#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>

#include "app/update/update_installer.h"
#include "app/update/update_offer.h"
#include "app/update/update_source.h"

namespace qv {

class Preferences;
class UpdateFront;

// When automatic checks run: the first a while after start, then regularly.
struct UpdateSchedule {
    std::chrono::milliseconds first = std::chrono::seconds(60);
    std::chrono::milliseconds every = std::chrono::hours(24);
};

// Keeps the host current: an automatic check a minute after start and then
// every day, a manual one on request; asks before installing, offers each
// build only once automatically, downloads, checks and installs it, and
// announces when the new build is in place so the program can restart.
class Updater : public QObject {
    Q_OBJECT
public:
    Updater(UpdateSource source, Preferences& preferences, UpdateFront& front,
            QStringList installCommand, UpdateSchedule schedule = {});

    // Starts the automatic checks.
    void start();
    // A manual check (the tray's item): always answers, never skips an offered build.
    void checkNow() { check(true); }
    // Where the package's folder is made; the system's temporary folder by default.
    void setTempRoot(QString root) { tempRoot_ = std::move(root); }

signals:
    // The installer finished without error: the program on disk is the new one.
    void installed();
    // A check (and whatever it led to up to starting the installer) is over.
    void checkDone();

private:
    QCoro::Task<> check(bool manual);
    QCoro::Task<bool> downloadAndInstall(UpdateOffer offer);
    void installerEnded(int exitCode);

    UpdateSource source_;
    Preferences& preferences_;
    UpdateFront& front_;
    UpdateInstaller installer_;
    UpdateSchedule schedule_;
    QTimer timer_;
    QString tempRoot_;
};

}  // namespace qv
