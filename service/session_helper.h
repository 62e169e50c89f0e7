#pragma once

#include <string>

#include "service/helper_connection.h"
#include "service/service_layout.h"

namespace qvsvc {

class LockScreenLog;

// The helper in one graphical session: listens on a root-owned socket that
// only the session's user can reach, checks every client, and serves each
// trusted one on a thread of its own, a few per user at most, all over one
// system-bus connection.
class SessionHelper {
public:
    SessionHelper(const ServiceLayout& layout, std::string session, std::string suffix, LockScreenLog& log);
    // Runs until the process is ended; returns 1 when it cannot start.
    int run();

    // The default capture, injector and password check: the session's X
    // display and the system's PAM.
    static HelperServices defaultServices();

private:
    bool prepareRunDir();

    const ServiceLayout& layout_;
    std::string session_;
    std::string suffix_;
    LockScreenLog& log_;
};

}  // namespace qvsvc
