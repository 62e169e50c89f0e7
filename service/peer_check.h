#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "service/logind.h"

namespace qvsvc {

// A client that passed the checks, as it was when it connected.
struct TrustedPeer {
    pid_t pid = 0;
    uid_t uid = 0;
    std::string session;
    bool otherSession = false;  // a session that only maps to the helper's
};

// Decides who may use the helper: only the installed runner (a file root
// alone may change, run with no library but root's), run by the user
// signed in to the helper's session, from that session. The rule that maps a
// session: a client session that is not the active one on the seat counts as
// the helper's when the helper's session is a greeter (nobody signed in), as
// after switching away from a signed-in session.
class PeerCheck {
public:
    PeerCheck(std::string runnerProgram, std::string helperSession)
        : runnerProgram_(std::move(runnerProgram)), helperSession_(std::move(helperSession)) {}

    // executable receives the peer's program path (empty if unreadable), for
    // the refusal's log line.
    std::optional<TrustedPeer> check(int fd, Logind& logind, std::string* executable) const;
    // Checked again before every request: the client's session must still
    // map to the helper's and still belong to the client's user.
    bool stillTrusted(const TrustedPeer& peer, Logind& logind) const;

private:
    bool sessionMaps(const LogindSession& client, Logind& logind) const;
    // proc: the peer's /proc/PID folder.
    std::optional<TrustedPeer> verify(pid_t pid, int proc, uid_t uid, Logind& logind,
                                      std::string* executable) const;

    std::string runnerProgram_;
    std::string helperSession_;
};

}  // namespace qvsvc
