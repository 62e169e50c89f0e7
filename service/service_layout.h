#pragma once

#include <string>

namespace qvsvc {

// This process's executable, as the kernel names it; empty when unreadable.
std::string ownExecutable();

// Where the service's files live. Every place can be moved by an environment
// variable so that tests run the real roles against a temporary prefix; a
// root service started by systemd or pkexec gets a clean environment and
// therefore the defaults.
struct ServiceLayout {
    static constexpr char kProgramName[] = "quorlaven_host_service";
    static constexpr char kUnitName[] = "quorlaven-host-service.service";

    std::string installDir;    // QUORLAVEN_SERVICE_PREFIX
    std::string settingsFile;  // QUORLAVEN_SERVICE_SETTINGS
    std::string runDir;        // QUORLAVEN_SERVICE_RUN_DIR
    std::string
        runnerProgram;      // QUORLAVEN_SERVICE_RUNNER: the installed runner, the one client served
    std::string unitDir;    // QUORLAVEN_SERVICE_UNIT_DIR
    std::string systemctl;  // QUORLAVEN_SYSTEMCTL
    std::string logDir;     // QUORLAVEN_SERVICE_LOG_DIR
    std::string packagedProgram;  // QUORLAVEN_SERVICE_PACKAGED: where the package puts this program
    std::string
        packagedUnitDir;    // QUORLAVEN_SERVICE_PACKAGED_UNIT_DIR: where the package puts its unit
    std::string updateDir;  // QUORLAVEN_SERVICE_UPDATE_DIR: root's copies of update packages

    // The package's program runs from where the package put it and logs in
    // /var/log; a copy outside the package runs from /opt and logs there.
    std::string installedProgram() const { return installDir + "/" + kProgramName; }
    std::string logFile() const { return logDir + "/lockscreen.log"; }
    std::string unitFile() const { return unitDir + "/" + kUnitName; }
    std::string packagedUnitFile() const { return packagedUnitDir + "/" + kUnitName; }
    // Whether this process is the package's program.
    bool packaged() const { return ownExecutable() == packagedProgram; }

    static ServiceLayout fromEnvironment();
};

// A process's executable, read from /proc/PID/exe; empty when unreadable.
std::string executableOf(int pid);
std::string folderOf(const std::string& path);

}  // namespace qvsvc
