#include "service_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_paths.h"

extern char** environ;

namespace qvtest {

std::string shell(const std::string& commandLine, int* exitCode) {
    std::string out;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) {
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int status = pclose(pipe);
    if (exitCode) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

namespace {

constexpr char kLogind[] = "--system --dest org.freedesktop.login1 ";

std::string sessionPath(const std::string& id) {
    return "/org/freedesktop/login1/session/" + id;
}

}  // namespace

LogindMock::LogindMock() {
    // The script prints NAME=VALUE lines.
    std::istringstream lines(shell(qv::test::sourcePath("scripts/start-logind-mock.sh")));
    std::string address;
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (name == "DBUS_SYSTEM_BUS_ADDRESS") {
            address = value;
        } else if (name == "QV_LOGIND_BUS_PID") {
            busPid_ = std::atoi(value.c_str());
        } else if (name == "QV_LOGIND_PID") {
            mockPid_ = std::atoi(value.c_str());
        }
    }
    if (address.empty() || mockPid_ <= 0) {
        return;
    }
    address_ = address;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    shell(std::string("gdbus call ") + kLogind +
          "--object-path /org/freedesktop/login1 --method org.freedesktop.DBus.Mock.AddMethod "
          "org.freedesktop.login1.Manager GetSessionByPID u o "
          "'ret = dbus.ObjectPath(\"/org/freedesktop/login1/session/\" + dict(e.split(\"=\", 1) for e in "
          "open(\"/proc/%d/environ\" % args[0]).read().split(chr(0)) if \"=\" in e).get(\"XDG_SESSION_ID\", "
          "\"none\"))' >/dev/null");
}

LogindMock::~LogindMock() {
    if (mockPid_ > 0) {
        kill(mockPid_, SIGTERM);
    }
    if (busPid_ > 0) {
        kill(busPid_, SIGTERM);
    }
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

void LogindMock::set(const std::string& path, const std::string& interface, const std::string& name,
                     const std::string& value) {
    shell(std::string("gdbus call ") + kLogind + "--object-path " + path +
          " --method org.freedesktop.DBus.Properties.Set " + interface + " " + name + " \"" + value +
          "\" >/dev/null");
}

void LogindMock::addSession(const std::string& id, uid_t uid, const std::string& user, const std::string& display,
                            const std::string& type) {
    shell(std::string("gdbus call ") + kLogind +
          "--object-path /org/freedesktop/login1 --method org.freedesktop.DBus.Mock.AddSession " + id + " seat0 " +
          std::to_string(uid) + " " + user + " true >/dev/null");
    set(sessionPath(id), "org.freedesktop.login1.Session", "Display", "<'" + display + "'>");
    set(sessionPath(id), "org.freedesktop.login1.Session", "Type", "<'" + type + "'>");
}

void LogindMock::setActive(const std::string& id) {
    set("/org/freedesktop/login1/seat/seat0", "org.freedesktop.login1.Seat", "ActiveSession",
        "<('" + id + "', objectpath '" + sessionPath(id) + "')>");
}

void LogindMock::setLocked(const std::string& id, bool locked) {
    set(sessionPath(id), "org.freedesktop.login1.Session", "LockedHint", locked ? "<true>" : "<false>");
}

void LogindMock::setSessionClass(const std::string& id, const std::string& sessionClass) {
    set(sessionPath(id), "org.freedesktop.login1.Session", "Class", "<'" + sessionClass + "'>");
}

void LogindMock::setState(const std::string& id, const std::string& state) {
    set(sessionPath(id), "org.freedesktop.login1.Session", "State", "<'" + state + "'>");
}

int LogindMock::calls(const std::string& method, const std::string& argument) {
    const std::string text = shell(std::string("gdbus call ") + kLogind +
                                   "--object-path /org/freedesktop/login1 --method "
                                   "org.freedesktop.DBus.Mock.GetMethodCalls " + method);
    int count = 0;
    for (std::size_t at = text.find("<'" + argument + "'>"); at != std::string::npos;
         at = text.find("<'" + argument + "'>", at + 1)) {
        ++count;
    }
    return count;
}

ServiceTree::ServiceTree() {
    char pattern[] = "/tmp/qvsvc-XXXXXX";
    root = mkdtemp(pattern);
    chmod(root.c_str(), 0755);
    installDir = root + "/opt";
    settingsFile = root + "/etc/host-service.conf";
    runDir = root + "/run";
    runner = root + "/runner/quorlaven_host";
    impostor = root + "/elsewhere/quorlaven_host";
    unitDir = root + "/units";
    systemctl = root + "/systemctl";
    systemctlLog = root + "/systemctl.log";
    shell("mkdir -p " + root + "/etc " + root + "/runner " + root + "/elsewhere " + unitDir +
          " && cp " + qv::test::binPath("qv_secure_client ") + runner + " && cp " +
          qv::test::binPath("qv_secure_client ") + impostor + " && chmod -R a+rX " + root);
    // systemd is not here: the stand-in records what it was asked.
    std::ofstream(systemctl) << "#!/bin/sh\necho \"$*\" >> '" << systemctlLog << "'\n";
    chmod(systemctl.c_str(), 0755);
}

ServiceTree::~ServiceTree() {
    shell("rm -rf '" + root + "'");
}

void ServiceTree::installService() const {
    shell("mkdir -p " + installDir + " && cp " + qv::test::binPath("quorlaven_host_service ") +
          installedService());
}

std::vector<std::string> ServiceTree::environment() const {
    return {"QUORLAVEN_SERVICE_PREFIX=" + installDir, "QUORLAVEN_SERVICE_SETTINGS=" + settingsFile,
            "QUORLAVEN_SERVICE_RUN_DIR=" + runDir,    "QUORLAVEN_SERVICE_RUNNER=" + runner,
            "QUORLAVEN_SERVICE_UNIT_DIR=" + unitDir, "QUORLAVEN_SYSTEMCTL=" + systemctl};
}

std::string ServiceTree::environmentText() const {
    std::string text;
    for (const std::string& v : environment()) {
        text += v + " ";
    }
    return text;
}

std::string ServiceTree::log() const {
    return readFile(installDir + "/lockscreen.log");
}

std::optional<std::string> ServiceTree::setting(const std::string& key) const {
    std::ifstream in(settingsFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

std::string ServiceTree::socketPath(const std::string& session) const {
    return runDir + "/secure-" + session + "-" + setting("Pipe").value_or("") + ".sock";
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        variables.emplace_back(*e);
    }
    variables.insert(variables.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp, args;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    for (std::string& w : words) {
        args.push_back(w.data());
    }
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) {
        pid_ = 0;
    }
}

bool Child::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        return true;
    }
    pid_ = 0;
    return false;
}

void Child::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
}

int Child::wait(int timeoutMs) {
    int code = -1;
    waitUntil(
        [&] {
            int status = 0;
            if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = 0;
                return true;
            }
            return pid_ <= 0;
        },
        timeoutMs);
    return code;
}

std::vector<pid_t> childrenOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; in >> child;) {
        children.push_back(child);
    }
    return children;
}

}  // namespace qvtest
