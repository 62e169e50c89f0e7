#include "service/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "linux/atomic_file.h"
#include "linux/service_settings.h"
#include "service/unit_template.h"

extern char** environ;

namespace qvsvc {
namespace {

// The whole file, or nothing when it cannot be read or its size is out of range.
std::vector<char> readProgram(const std::string& path) {
    std::vector<char> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    struct stat info{};
    if (::fstat(fd, &info) == 0 && info.st_size >= 1 && info.st_size <= Installer::kMaxProgramSize) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (done != bytes.size()) {
            bytes.clear();
        }
    }
    ::close(fd);
    return bytes;
}

void replace(std::string& text, const std::string& placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

int Installer::systemctl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> words{layout_.systemctl};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, layout_.systemctl.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

std::string Installer::unitText() const {
    // The package's unit and this one come from the same template; a copy
    // in /opt writes its log beside itself.
    std::string text = kUnitTemplate;
    replace(text, "{program}", layout_.installedProgram());
    replace(text, "{writable}", "ReadWritePaths=" + layout_.logDir);
    return text;
}

bool Installer::copyProgram(const std::string& source) const {
    const std::vector<char> bytes = readProgram(source);
    for (int attempt = 0; !bytes.empty() && attempt < kWriteAttempts; ++attempt) {
        if (qvhc::replaceFile(layout_.installedProgram(), bytes.data(), bytes.size(), 0755)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kWriteRetryMs));
    }
    return false;
}

int Installer::install() {
    if (systemctl({"--version"}) < 0) {
        return 1;  // no service manager to install into
    }
    if (layout_.packaged()) {
        // The package's unit runs the package's program: nothing to copy.
        return systemctl({"enable", ServiceLayout::kUnitName}) == 0 &&
                       systemctl({"restart", ServiceLayout::kUnitName}) == 0
                   ? 0
                   : 1;
    }
    if (::access(layout_.packagedUnitFile().c_str(), F_OK) == 0) {
        // The package's service is in charge; a copy's unit in /etc would hide it.
        return 1;
    }
    if (::access(layout_.unitFile().c_str(), F_OK) == 0) {
        systemctl({"stop", ServiceLayout::kUnitName});
    }
    if (::mkdir(layout_.installDir.c_str(), 0755) != 0 && errno != EEXIST) {
        return 1;
    }
    const std::string source = folderOf(ownExecutable()) + "/" + ServiceLayout::kProgramName;
    if (source != layout_.installedProgram() && !copyProgram(source)) {
        return 1;
    }
    const std::string unit = unitText();
    if (!qvhc::replaceFile(layout_.unitFile(), unit.data(), unit.size(), 0644) ||
        systemctl({"daemon-reload"}) != 0 || systemctl({"enable", ServiceLayout::kUnitName}) != 0) {
        return 1;
    }
    return systemctl({"restart", ServiceLayout::kUnitName}) == 0 ? 0 : 1;
}

int Installer::uninstall() {
    if (systemctl({"--version"}) < 0) {
        return 1;
    }
    if (layout_.packaged()) {
        // The package's files stay until the package goes; the service stops.
        const bool stopped = systemctl({"disable", "--now", ServiceLayout::kUnitName}) == 0;
        ::unlink(layout_.settingsFile.c_str());
        ::unlink((layout_.settingsFile + ".lock").c_str());
        return stopped ? 0 : 1;
    }
    if (::access(layout_.unitFile().c_str(), F_OK) == 0) {
        systemctl({"stop", ServiceLayout::kUnitName});
        systemctl({"disable", ServiceLayout::kUnitName});
        ::unlink(layout_.unitFile().c_str());
        systemctl({"daemon-reload"});
    }
    // The settings ("Pipe", "AdminControl") go with the service; their folder
    // too when nothing else is in it.
    ::unlink(layout_.settingsFile.c_str());
    ::unlink((layout_.settingsFile + ".lock").c_str());
    ::rmdir(folderOf(layout_.settingsFile).c_str());
    ::unlink(layout_.logFile().c_str());
    ::unlink(layout_.installedProgram().c_str());
    ::rmdir(layout_.installDir.c_str());
    return 0;
}

int Installer::setAdminControl(const char* argument) {
    const bool on = argument && std::strcmp(argument, "on") == 0;
    return qvhc::ServiceSettings(layout_.settingsFile).write(qvhc::ServiceSettings::kAdminControl, on ? "1" : "0")
               ? 0
               : 1;
}

}  // namespace qvsvc
