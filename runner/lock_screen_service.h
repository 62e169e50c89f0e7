#pragma once

#include <QString>
#include <functional>

namespace qv {

// What the runner knows of the lock-screen service: its state under
// systemd, and its administrator-control setting. Installing and switching
// the setting start the package's service program as root through pkexec
// (one polkit action per role ships with the package) without waiting: the
// caller hears how it ended when pkexec ends. Only that program is ever
// elevated, and only while root alone can change it: a copy outside the
// package (a build folder) could be replaced by the user between the
// question and the run.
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
        QString packagedProgram{};  // where the package puts it: the only one elevated
    };

    explicit LockScreenService(Places places);
    // The program beside this runner, and the machine's places (the
    // service's QUORLAVEN_SERVICE_* variables move them, as for the service).
    static LockScreenService forThisProgram();

    // "ready", "outdated", "stopped", "missing" or "unavailable" (also when
    // the window could not fix it: no package's program to elevate).
    QString state() const;
    // Whether the service's settings switch administrator control on.
    bool adminControl() const;
    // How an elevated run ended: true when the program ran and succeeded,
    // false when the person declined or it failed.
    using Ended = std::function<void(bool succeeded)>;
    // True when pkexec was started, and `ended` follows on this thread's loop
    // when it ends (the person may still decline); false without the
    // package's program or pkexec.
    bool install(Ended ended = {}) const;
    bool setAdminControl(bool on, Ended ended = {}) const;

    // Whether root alone can change the file: it and every folder above it
    // are root's, and nobody else may write to them (a sticky folder aside).
    static bool onlyRootCanChange(const QString& path);

private:
    // systemctl's exit code and output; -1 when it could not run.
    int systemctl(const QStringList& arguments, QString* output = nullptr) const;
    bool canElevate() const;
    bool startElevated(const QStringList& arguments, Ended ended) const;

    Places places_;
};

}  // namespace qv
