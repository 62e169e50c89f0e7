#include "service/peer_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "linux/unique_fd.h"

#include "service/pidfd.h"
#include "service/service_layout.h"

namespace qvsvc {
namespace {

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

// Root's, and written by nobody else: code that only root can change.
bool rootsAlone(const struct stat& info) {
    return info.st_uid == 0 && (info.st_mode & 022) == 0;
}

std::string readAt(int dir, const char* name) {
    const qvhc::UniqueFd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.valid()) {
        return text;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// A library pushed in through the loader's environment.
bool preloaded(int proc) {
    const std::string environment = readAt(proc, "environ");
    std::size_t start = 0;
    while (start < environment.size()) {
        const std::size_t end = environment.find('\0', start);
        const std::string entry =
            environment.substr(start, end == std::string::npos ? end : end - start);
        for (const char* name : {"LD_PRELOAD=", "LD_AUDIT="}) {
            if (entry.rfind(name, 0) == 0 && entry.size() > std::strlen(name)) {
                return true;
            }
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

// Every file the process runs code from is root's alone. The file at the
// mapping's path counts only when it is the very file mapped (the device
// and inode the kernel lists for the mapping): a path can be made to name
// another file after the mapping was made.
bool runsOnlyRootsCode(int proc) {
    const std::string maps = readAt(proc, "maps");
    if (maps.empty()) {
        return false;
    }
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, path;
        unsigned long long inode = 0;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        if (permissions.size() < 3 || permissions[2] != 'x' || path.empty() || path[0] != '/') {
            continue;
        }
        unsigned int major = 0;
        unsigned int minor = 0;
        struct stat info {};
        if (std::sscanf(device.c_str(), "%x:%x", &major, &minor) != 2 ||
            ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            ::major(info.st_dev) != major || ::minor(info.st_dev) != minor ||
            info.st_ino != inode || !rootsAlone(info)) {
            return false;
        }
    }
    return true;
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
    // connecting process (from the socket where the kernel offers it, else
    // opened at once) tells whether the program read is still the peer's,
    // and /proc/PID is read through one folder handle, which stops
    // answering once that process is gone.
    int fromSocket = -1;
    socklen_t pidfdSize = sizeof fromSocket;
    qvhc::UniqueFd pidfd(
        ::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &fromSocket, &pidfdSize) == 0 ? fromSocket : -1);
    if (!pidfd.valid()) {
        pidfd = openPidfd(peer.pid);
    }
    const qvhc::UniqueFd proc(
        ::open(("/proc/" + std::to_string(peer.pid)).c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (!pidfd.valid() || !proc.valid()) {
        return std::nullopt;
    }
    auto trusted = verify(peer.pid, proc.get(), peer.uid, logind, executable);
    if (trusted && !stillRunning(pidfd.get())) {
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

std::optional<TrustedPeer> PeerCheck::verify(pid_t pid, int proc, uid_t uid, Logind& logind,
                                             std::string* executable) const {
    char target[4096];
    const ssize_t length = ::readlinkat(proc, "exe", target, sizeof target - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    *executable = std::string(target, static_cast<std::size_t>(length));
    if (*executable != runnerProgram_) {
        return std::nullopt;
    }
    // The packaged program as root installed it, run as it is: no library
    // of the user's loaded into it.
    struct stat program {};
    if (::fstatat(proc, "exe", &program, 0) != 0 || !rootsAlone(program)) {
        *executable += " (a file root does not own alone)";
        return std::nullopt;
    }
    if (preloaded(proc)) {
        *executable += " (started with a preloaded library)";
        return std::nullopt;
    }
    if (!runsOnlyRootsCode(proc)) {
        *executable += " (runs code from a file root does not own alone)";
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
