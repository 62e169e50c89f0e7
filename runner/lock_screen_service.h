#pragma once

#include <QString>

namespace qv {

// What the runner knows of the lock-screen service: its state under
// systemd, and its administrator-control setting. Installing and switching
// the setting start the service program as root through pkexec (its polkit
// actions ship with the package) and do not wait for it.
class LockScreenService {
public:
    static constexpr char kProgramName[] = "quorlaven_host_service";
    static constexpr char kUnitName[] = "quorlaven-host-service.service";
    static constexpr char kSettingsFile[] = "/etc/quorlaven/host-service.conf";
    static constexpr char kInstallDir[] = "/opt/quorlaven-host-service";

    struct Places {
        QString settingsFile;
        QString bundledProgram;    // the service program that came with the runner
        QString installedProgram;  // the one systemd runs
        QString systemctl = QStringLiteral("systemctl");
        QString pkexec = QStringLiteral("pkexec");
    };

    explicit LockScreenService(Places places);
    // The program beside this runner, and the machine's places (the
    // service's QUORLAVEN_SERVICE_* variables move them, as for the service).
    static LockScreenService forThisProgram();

    // "ready", "outdated", "stopped", "missing" or "unavailable".
    QString state() const;
    // Whether the service's settings switch administrator control on.
    bool adminControl() const;
    // True when the program was started (the person may still decline).
    bool install() const;
    bool setAdminControl(bool on) const;

private:
    // systemctl's exit code and output; -1 when it could not run.
    int systemctl(const QStringList& arguments, QString* output = nullptr) const;
    bool startElevated(const QString& program, const QStringList& arguments) const;

    Places places_;
};

}  // namespace qv
