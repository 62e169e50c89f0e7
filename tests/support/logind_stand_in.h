/*
 * Starts a mock logind through a shell script, reads the bus address and two process ids from the
 * script's output, and points this process's system bus variable at the mock. The methods that
 * change or query the mock go through call(), which runs gdbus against the stored address. The
 * environment belongs to the whole process, so keep one object alive at a time and create it
 * before the code under test connects to the system bus.
 */
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <string>

#include "support/run_command.h"
#include "support/test_paths.h"

namespace qv::test {

// A logind stand-in (python3-dbusmock's template on a private bus, started
// through scripts/start-logind-mock.sh) that is the process's system bus
// while it lives.
class LogindStandIn {
public:
    LogindStandIn() {
        const std::string out =
            runCommand("bash " + sourcePath("scripts/start-logind-mock.sh")).output;
        address_ = assignment(out, "DBUS_SYSTEM_BUS_ADDRESS");
        busPid_ = std::atoi(assignment(out, "QV_LOGIND_BUS_PID").c_str());
        mockPid_ = std::atoi(assignment(out, "QV_LOGIND_PID").c_str());
        // Without an address the variable is left alone and ok() returns false.
        if (!address_.empty())
            setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~LogindStandIn() {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // A missing line gives 0 through atoi, and kill() with 0 or -1 would signal many
        // processes, so only positive ids pass.
        if (mockPid_ > 0)
            kill(mockPid_, SIGTERM);
        if (busPid_ > 0)
            kill(busPid_, SIGTERM);
    }
    LogindStandIn(const LogindStandIn&) = delete;
    LogindStandIn& operator=(const LogindStandIn&) = delete;

    bool ok() const { return !address_.empty() && mockPid_ > 0; }

    // gdbus call on the stand-in; returns what it printed.
    std::string call(const std::string& path, const std::string& method,
                     const std::string& args = {}) {
        // The shell splits `args` into separate gdbus arguments; error text lands in the result
        // too.
        return runCommand("gdbus call --address '" + address_ + "' --dest org.freedesktop.login1" +
                   " --object-path " + path + " --method " + method + " " + args + " 2>&1").output;
    }
    void addSession(const std::string& id, int uid, const std::string& user, bool active) {
        call("/org/freedesktop/login1", "org.freedesktop.DBus.Mock.AddSession",
             id + " seat0 " + std::to_string(uid) + " " + user + (active ? " true" : " false"));
    }
    void setSession(const std::string& id, const std::string& property,
                    const std::string& variant) {
        // The double quotes keep the shell from reading a variant's angle brackets as
        // redirections.
        call("/org/freedesktop/login1/session/" + id, "org.freedesktop.DBus.Properties.Set",
             "org.freedesktop.login1.Session " + property + " \"" + variant + "\"");
    }
    void setLockedHint(const std::string& id, bool locked) {
        call("/org/freedesktop/login1/session/" + id,
             "org.freedesktop.login1.Session.SetLockedHint", locked ? "true" : "false");
    }
    std::string inhibitors() {
        return call("/org/freedesktop/login1", "org.freedesktop.login1.Manager.ListInhibitors");
    }

private:
    static std::string assignment(const std::string& text, const std::string& name) {
        const auto at = text.find(name + "=");
        if (at == std::string::npos)
            return {};
        const auto start = at + name.size() + 1;
        // For name A and text A=12 plus a newline, start is 2 and the newline is at 4, so two
        // characters are taken. Without a newline the rest of the text is taken.
        return text.substr(start, text.find('\n', start) - start);
    }

    std::string address_;
    int busPid_ = -1;
    int mockPid_ = -1;
};

}  // namespace qv::test
