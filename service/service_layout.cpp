#include "service/service_layout.h"

#include <unistd.h>

#include <cstdlib>

#include "linux/secure_pipe_client.h"
#include "linux/service_settings.h"

#if !defined(QV_INSTALLED_RUNNER) || !defined(QV_PACKAGED_SERVICE) || !defined(QV_SYSTEMD_UNIT_DIR)
#error "QV_INSTALLED_RUNNER, QV_PACKAGED_SERVICE and QV_SYSTEMD_UNIT_DIR name the package's places"
#endif

namespace qvsvc {
namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string linkTarget(const std::string& link) {
    char buffer[4096];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

ServiceLayout ServiceLayout::fromEnvironment() {
    ServiceLayout layout;
    layout.packagedProgram =
        qvsvc::fromEnvironment("QUORLAVEN_SERVICE_PACKAGED", QV_PACKAGED_SERVICE);
    layout.packagedUnitDir =
        qvsvc::fromEnvironment("QUORLAVEN_SERVICE_PACKAGED_UNIT_DIR", QV_SYSTEMD_UNIT_DIR);
    const bool packaged = layout.packaged();
    layout.installDir = qvsvc::fromEnvironment(
        "QUORLAVEN_SERVICE_PREFIX",
        packaged ? folderOf(layout.packagedProgram).c_str() : "/opt/quorlaven-host-service");
    layout.logDir =
        qvsvc::fromEnvironment("QUORLAVEN_SERVICE_LOG_DIR",
                               packaged ? "/var/log/quorlaven-host" : layout.installDir.c_str());
    layout.updateDir =
        qvsvc::fromEnvironment("QUORLAVEN_SERVICE_UPDATE_DIR", "/var/cache/quorlaven-host");
    layout.settingsFile = qvhc::ServiceSettings::file();
    layout.runDir = qvsvc::fromEnvironment("QUORLAVEN_SERVICE_RUN_DIR", qvhc::SecureChannelPlace::kDefaultRunDir);
    layout.runnerProgram = qvsvc::fromEnvironment("QUORLAVEN_SERVICE_RUNNER", QV_INSTALLED_RUNNER);
    layout.unitDir = qvsvc::fromEnvironment("QUORLAVEN_SERVICE_UNIT_DIR", "/etc/systemd/system");
    layout.systemctl = qvsvc::fromEnvironment("QUORLAVEN_SYSTEMCTL", "systemctl");
    return layout;
}

std::string ownExecutable() {
    return linkTarget("/proc/self/exe");
}

std::string executableOf(int pid) {
    return linkTarget("/proc/" + std::to_string(pid) + "/exe");
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace qvsvc
