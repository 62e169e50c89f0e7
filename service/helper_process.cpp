#include "service/helper_process.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "linux/unique_fd.h"
#include "service/logind.h"

extern char** environ;

namespace qvsvc {
namespace {

std::string environmentValue(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string prefix = name + "=";
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        const std::string entry = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            return entry.substr(prefix.size());
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

std::string HelperProcess::readUsersFile(const std::string& path, uid_t owner) {
    // Not following a link and not waiting on a FIFO; what was opened is
    // then checked, not the path.
    const qvhc::UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != owner || info.st_size > kMaxAuthoritySize) {
        return {};
    }
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > static_cast<std::size_t>(kMaxAuthoritySize)) {
            return {};
        }
    }
    return bytes;
}

std::string HelperProcess::displayAuthority(const LogindSession& session) {
    if (session.leader > 0) {
        const std::string file = environmentValue(static_cast<pid_t>(session.leader), "XAUTHORITY");
        if (!file.empty()) {
            std::string bytes = readUsersFile(file, session.uid);
            if (!bytes.empty()) {
                return bytes;
            }
        }
    }
    if (const passwd* user = ::getpwuid(session.uid)) {
        return readUsersFile(std::string(user->pw_dir) + "/.Xauthority", session.uid);
    }
    return {};
}

bool HelperProcess::start(const std::string& program, const std::string& suffix, const LogindSession& session) {
    stop();
    // The service's own environment (clean under systemd) with the session's
    // place in it; no other variable reaches the helper from the session.
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("XAUTHORITY=", 0) != 0 &&
            entry.rfind("XDG_SESSION_ID=", 0) != 0) {
            variables.push_back(entry);
        }
    }
    variables.push_back("XDG_SESSION_ID=" + session.id);
    variables.push_back("DISPLAY=" + session.display);
    // The helper reads the authority from a copy it inherits: Xlib opens
    // the path it is given, and the user's own file could be changed into
    // anything between a check and that open.
    const std::string authority = displayAuthority(session);
    qvhc::UniqueFd authorityCopy;
    if (!authority.empty()) {
        authorityCopy = qvhc::UniqueFd(::memfd_create("xauthority", 0));
        if (authorityCopy.valid() && ::write(authorityCopy.get(), authority.data(),
                                             authority.size()) == ssize_t(authority.size())) {
            variables.push_back("XAUTHORITY=/proc/self/fd/" + std::to_string(authorityCopy.get()));
        }
    }
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::string argument0 = program, role = "--helper", suffixArgument = suffix;
    char* argv[] = {argument0.data(), role.data(), suffixArgument.data(), nullptr};

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A fresh signal state: the service blocks its stop signals to wait for them.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        return false;
    }
    pid_ = pid;
    session_ = session.id;
    return true;
}

bool HelperProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    const pid_t rc = ::waitpid(pid_, &status, WNOHANG);
    if (rc == 0) {
        return true;
    }
    pid_ = 0;
    return false;
}

void HelperProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
}

}  // namespace qvsvc
