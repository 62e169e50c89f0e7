#include "service/peer_check.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "linux/unique_fd.h"

#include "service/service_layout.h"

namespace qvsvc {
namespace {

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

// Whether the process behind a pidfd still runs. While it does (or is
// not yet reaped), its pid cannot name another process.
bool stillRunning(int pidfd) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0;
}

}  // namespace

std::optional<TrustedPeer> PeerCheck::check(int fd, Logind& logind, std::string* executable) const {
    executable->clear();
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) {
        return std::nullopt;
    }
    // The peer's pid is only a number: had the process ended and its pid
    // gone to another program, /proc would describe that one. A pidfd of the
    // connecting process (where the kernel offers it) tells whether the
    // program read is still the peer's.
    int pidfd = -1;
    socklen_t pidfdSize = sizeof pidfd;
    const bool havePidfd = ::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &pidfdSize) == 0 && pidfd >= 0;
    const qvhc::UniqueFd pidfdOwner(havePidfd ? pidfd : -1);
    auto trusted = verify(peer.pid, peer.uid, logind, executable);
    if (trusted && havePidfd && !stillRunning(pidfd)) {
        return std::nullopt;
    }
    return trusted;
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
