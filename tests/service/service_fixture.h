#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// Runs a command line through the shell; its standard output.
std::string shell(const std::string& commandLine, int* exitCode = nullptr);
// A file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Polls every 20 ms until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// logind as python3-dbusmock's template on a private system bus, made the
// system bus of this process (DBUS_SYSTEM_BUS_ADDRESS) while it lives.
// GetSessionByPID answers from the process's XDG_SESSION_ID, standing in for
// logind's cgroup lookup.
class LogindMock {
public:
    LogindMock();
    ~LogindMock();
    bool ok() const { return !address_.empty(); }

    // A session on seat0 that becomes the seat's active one.
    void addSession(const std::string& id, uid_t uid, const std::string& user, const std::string& display,
                    const std::string& type = "x11");
    void setActive(const std::string& id);
    void setLocked(const std::string& id, bool locked);
    void setSessionClass(const std::string& id, const std::string& sessionClass);
    void setState(const std::string& id, const std::string& state);
    // How often the manager's method was called with this argument text.
    int calls(const std::string& method, const std::string& argument);

private:
    void set(const std::string& path, const std::string& interface, const std::string& name,
             const std::string& value);
    std::string address_;
    pid_t busPid_ = 0;
    pid_t mockPid_ = 0;
};

// A temporary machine layout for the service: install folder, settings,
// socket folder, the installed runner (the test client) and a copy of it
// elsewhere, a unit folder and a systemctl stand-in that logs its calls.
// Readable by everyone, since clients run as another user.
class ServiceTree {
public:
    ServiceTree();
    ~ServiceTree();

    std::string root;
    std::string installDir;
    std::string settingsFile;
    std::string runDir;
    std::string runner;    // the installed runner: the client the helper serves
    std::string impostor;  // the same program in another folder
    std::string unitDir;
    std::string systemctl;
    std::string systemctlLog;

    // The installed copy of the service program (so that it logs).
    std::string installedService() const { return installDir + "/quorlaven_host_service"; }
    void installService() const;
    // "NAME=value" for every QUORLAVEN_* setting of this tree.
    std::vector<std::string> environment() const;
    std::string environmentText() const;
    std::string log() const;
    std::optional<std::string> setting(const std::string& key) const;
    std::string socketPath(const std::string& session) const;
};

// A child process with its own environment, ended by its pid.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment);
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }
    bool running();
    void stop();
    // Waits for it to end; its exit code, or -1 when it did not end in time.
    int wait(int timeoutMs);

private:
    pid_t pid_ = 0;
};

// The pids of a process's children.
std::vector<pid_t> childrenOf(pid_t pid);

}  // namespace qvtest
