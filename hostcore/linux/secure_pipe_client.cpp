#include "linux/secure_pipe_client.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "linux/service_settings.h"
#include "linux/session_lock.h"

namespace qvhc {

SecureChannelPlace SecureChannelPlace::fromEnvironment() {
    const char* runDir = std::getenv("QUORLAVEN_SERVICE_RUN_DIR");
    return {ServiceSettings::file(), runDir && *runDir ? runDir : kDefaultRunDir};
}

std::string SecureChannelPlace::socketPath(const std::string& runDir, const std::string& session,
                                           const std::string& suffix) {
    return runDir + "/secure-" + session + "-" + suffix + ".sock";
}

namespace {

bool setTimeout(int fd, int option, int ms) {
    const timeval limit{ms / 1000, (ms % 1000) * 1000};
    return ::setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit) == 0;
}

}  // namespace

SecurePipeClient::SecurePipeClient(SecureChannelPlace place, SessionSource session, MsClock clock,
                                   int ioLimitMs)
    : place_(std::move(place)),
      session_(std::move(session)),
      clock_(std::move(clock)),
      ioLimitMs_(ioLimitMs),
      // The first attempt may happen at once.
      lastAttemptMs_(clock_() - kRetrySpacingMs) {}

std::string SecurePipeClient::targetSession() {
    return targetSessionId().value_or("");
}

int64_t SecurePipeClient::steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SecurePipeClient::connect() {
    if (fd_.valid()) {
        return true;
    }
    const int64_t now = clock_();
    if (now - lastAttemptMs_ < kRetrySpacingMs) {
        return false;
    }
    lastAttemptMs_ = now;
    lastError_ = 0;

    const std::string session = session_();
    const auto suffix = ServiceSettings(place_.settingsFile).read(ServiceSettings::kPipe);
    if (session.empty() || !suffix || suffix->empty()) {
        return false;  // no service installed or running: no system error to report
    }
    const std::string path = SecureChannelPlace::socketPath(place_.runDir, session, *suffix);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        lastError_ = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        lastError_ = errno;
        return false;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        lastError_ = errno;
        return false;
    }
    // Only root's helper may see frames and passwords: the socket file must
    // be root's (nobody else could have made it there) and the listening
    // process must run as root (checked on the connection itself, so a file
    // swapped after the stat does not help an impostor).
    struct stat info{};
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != 0 ||
        ::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != 0) {
        lastError_ = kServerNotTrusted;
        return false;
    }
    // A helper that hangs must not hang the capture worker or the stop
    // that waits for it.
    if (!setTimeout(fd.get(), SO_SNDTIMEO, ioLimitMs_) ||
        !setTimeout(fd.get(), SO_RCVTIMEO, ioLimitMs_)) {
        lastError_ = errno;
        return false;
    }
    fd_ = std::move(fd);
    return true;
}

bool SecurePipeClient::send(SecureMessageType type, const std::vector<uint8_t>& payload) {
    if (!fd_.valid()) {
        return false;
    }
    if (!writeSecureMessage(fd_.get(), static_cast<uint8_t>(type), payload)) {
        fd_.reset();
        return false;
    }
    return true;
}

bool SecurePipeClient::receive(SecureMessageType type, std::vector<uint8_t>* payload, int waitMs) {
    if (!fd_.valid()) {
        return false;
    }
    if (!setTimeout(fd_.get(), SO_RCVTIMEO, std::max(waitMs, 0) + ioLimitMs_)) {
        fd_.reset();
        return false;
    }
    SecureMessage message;
    if (readSecureMessage(fd_.get(), kSecureReplyLimit, &message) != SecureRead::Message ||
        message.type != static_cast<uint8_t>(type)) {
        fd_.reset();
        return false;
    }
    *payload = std::move(message.payload);
    return true;
}

}  // namespace qvhc
