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
    // authority in its environment (the authority as a copy the helper
    // inherits, never the user's file); false when it could not be started.
    bool start(const std::string& program, const std::string& suffix, const LogindSession& session);
    // True while it runs; reaps it once it has ended.
    bool running();
    void stop();
    pid_t pid() const { return pid_; }
    const std::string& session() const { return session_; }

    static constexpr long kMaxAuthoritySize = 65536;

    // The bytes of the display authority file the session's X clients use:
    // the session leader's XAUTHORITY, else the user's ~/.Xauthority; empty
    // when none can be read safely.
    static std::string displayAuthority(const LogindSession& session);
    // A file's bytes, read only when it is a regular file of owner's (not a
    // link, a FIFO or anybody else's file) of at most kMaxAuthoritySize
    // bytes; empty otherwise. Root reads what the user names.
    static std::string readUsersFile(const std::string& path, uid_t owner);

private:
    pid_t pid_ = 0;
    std::string session_;
};

}  // namespace qvsvc
