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
    // The session the client came from must still be, or map to, ours and
    // still belong to the same user. The process itself may already be gone:
    // an unlock request is written and the connection closed at once.
    const auto clientSession = logind.session(peer.session);
    return clientSession && clientSession->uid == peer.uid && sessionMaps(*clientSession, logind);
}

bool PeerCheck::sessionMaps(const LogindSession& client, Logind& logind) const {
    if (client.id == helperSession_) {
        return true;
    }
    const auto helperSession = logind.session(helperSession_);
    return helperSession && client.state != "active" && helperSession->sessionClass == "greeter" &&
           !helperSession->seat.empty() && client.seat == helperSession->seat;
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
    if (!sessionMaps(*clientSession, logind)) {
        return std::nullopt;
    }
    return TrustedPeer{pid, uid, *clientSessionId, *clientSessionId != helperSession_};
}

}  // namespace qvsvc
