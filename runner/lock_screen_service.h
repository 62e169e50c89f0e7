#pragma once

#include <QString>

namespace qv {

// What the runner knows of the lock-screen service: its state, and its
// administrator-control setting.
class LockScreenService {
public:
    static constexpr char kProgramName[] = "quorlaven_host_service";
    static constexpr char kSettingsFile[] = "/etc/quorlaven/host-service.conf";

    explicit LockScreenService(QString settingsFile);
    static LockScreenService forThisProgram();

    // "ready", "outdated", "stopped", "missing" or "unavailable".
    QString state() const;
    // Whether the service's settings switch administrator control on.
    bool adminControl() const;
    // Starts the service program to install itself or change the setting;
    // false when it could not be started.
    bool install() const;
    bool setAdminControl(bool on) const;

private:
    QString settingsFile_;
};

}  // namespace qv
