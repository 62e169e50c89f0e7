#include "service/peer_check.h"

#include <sys/socket.h>

#include "service/service_layout.h"

namespace qvsvc {

std::optional<TrustedPeer> PeerCheck::check(int fd, Logind& logind, std::string* executable) const {
    executable->clear();
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) {
        return std::nullopt;
    }
    return verify(peer.pid, peer.uid, logind, executable);
}

bool PeerCheck::stillTrusted(const TrustedPeer& peer, Logind& logind) const {
    std::string executable;
    const auto now = verify(peer.pid, peer.uid, logind, &executable);
    return now && now->session == peer.session;
}

std::optional<TrustedPeer> PeerCheck::verify(pid_t pid, uid_t uid, Logind& logind,
                                             std::string* executable) const {
    *executable = executableOf(pid);
    if (executable->empty() || *executable != runnerProgram_) {
        return std::nullopt;
    }
    const auto clientSessionId = logind.sessionOfProcess(pid);
    if (!clientSessionId) {
        return std::nullopt;
    }
    const auto clientSession = logind.session(*clientSessionId);
    if (!clientSession || clientSession->uid != uid) {
        return std::nullopt;
    }
    TrustedPeer trusted{pid, uid, *clientSessionId, false};
    if (*clientSessionId == helperSession_) {
        return trusted;
    }
    const auto helperSession = logind.session(helperSession_);
    if (helperSession && clientSession->state != "active" && helperSession->sessionClass == "greeter" &&
        !helperSession->seat.empty() && clientSession->seat == helperSession->seat) {
        trusted.otherSession = true;
        return trusted;
    }
    return std::nullopt;
}

}  // namespace qvsvc
