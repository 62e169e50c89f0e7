#include "service/service_layout.h"

#include <unistd.h>

#include <cstdlib>

#include "linux/secure_pipe_client.h"
#include "linux/service_settings.h"

#ifndef QV_INSTALLED_RUNNER
#error "QV_INSTALLED_RUNNER names the installed runner"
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
    layout.installDir = qvsvc::fromEnvironment("QUORLAVEN_SERVICE_PREFIX", "/opt/quorlaven-host-service");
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
