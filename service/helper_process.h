#pragma once

#include <sys/types.h>

#include <string>

#include "service/logind.h"

namespace qvsvc {

// One running helper, started as a child of the service in a session's
// display, and ended (SIGTERM, then reaped) by its owner.
class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess() { stop(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // program --helper suffix, with the session's id, display and display
    // authority in its environment; false when it could not be started.
    bool start(const std::string& program, const std::string& suffix, const LogindSession& session);
    // True while it runs; reaps it once it has ended.
    bool running();
    void stop();
    pid_t pid() const { return pid_; }
    const std::string& session() const { return session_; }

    // The display authority file the session's X clients use: the session
    // leader's XAUTHORITY, else the user's ~/.Xauthority; empty when none.
    static std::string displayAuthority(const LogindSession& session);

private:
    pid_t pid_ = 0;
    std::string session_;
};

}  // namespace qvsvc
