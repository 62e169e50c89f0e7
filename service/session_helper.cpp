#include "service/session_helper.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "linux/secure_pipe_client.h"
#include "service/connection_slots.h"
#include "service/lock_screen_log.h"
#include "service/logind.h"
#include "service/pam_password_check.h"
#include "service/password_throttle.h"
#include "service/refusal_counter.h"
#include "x11/x11_capture.h"
#include "x11/x11_input.h"

namespace qvsvc {

SessionHelper::SessionHelper(const ServiceLayout& layout, std::string session, std::string suffix,
                             LockScreenLog& log)
    : layout_(layout), session_(std::move(session)), suffix_(std::move(suffix)), log_(log) {}

HelperServices SessionHelper::defaultServices() {
    HelperServices services;
    services.passwordCheck = PamPasswordCheck::verify;
    services.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    services.makeCapture = [](int32_t id) { return std::make_unique<qvhc::X11Capture>(id); };
    // The password goes only into a locker checked before each key, so
    // each key reaches the server before the call returns.
    services.makeInput = [] { return std::make_unique<qvhc::X11Input>(true); };
    return services;
}

// The socket's folder must be root's and writable by nobody else, or a
// user could replace the socket with one of their own.
bool SessionHelper::prepareRunDir() {
    if (::mkdir(layout_.runDir.c_str(), 0755) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info{};
    return ::lstat(layout_.runDir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
           (info.st_mode & 022) == 0;
}

int SessionHelper::run() {
    if (::geteuid() != 0) {
        return 1;  // only root can reach the lock screen; nothing is created
    }
    if (suffix_.empty() || session_.empty()) {
        return 1;
    }
    log_.write("helper started in session %s", LockScreenLog::ascii(session_).c_str());
    auto logind = Logind::connect();
    const auto session = logind ? logind->session(session_) : std::nullopt;
    if (!session) {
        log_.write("helper: session %s is unknown to logind", LockScreenLog::ascii(session_).c_str());
        return 1;
    }
    if (!prepareRunDir()) {
        log_.write("helper: socket folder %s is not root's alone", LockScreenLog::ascii(layout_.runDir).c_str());
        return 1;
    }
    const std::string path = qvhc::SecureChannelPlace::socketPath(layout_.runDir, session_, suffix_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return 1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    qvhc::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A socket left by an earlier helper of this service run (only root can
    // write the folder) is replaced.
    ::unlink(path.c_str());
    // Created unreachable, then opened to every local user: as on the
    // lock screen of any desktop, whoever sits at the seat may knock, and
    // the peer checks decide. A switched-away user's runner must reach a
    // greeter's helper, so the session user's group would not do.
    const mode_t previous = ::umask(0177);
    const bool bound = listener.valid() &&
                       ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::chmod(path.c_str(), 0666) != 0 || ::listen(listener.get(), 8) != 0) {
        log_.write("helper: cannot listen on %s (%s)", LockScreenLog::ascii(path).c_str(), std::strerror(errno));
        return 1;
    }

    const PeerCheck check(layout_.runnerProgram, session_);
    PasswordThrottle throttle;
    HelperServices services = defaultServices();
    services.session = session_;
    services.settingsFile = layout_.settingsFile;
    services.peerCheck = &check;
    services.log = &log_;
    services.throttle = &throttle;
    ConnectionSlots slots;
    RefusalCounter refusals(log_, PasswordThrottle::steadyMs);
    // One system-bus connection for every client: each of root's counts
    // against the bus's per-user quota.
    std::shared_ptr<Logind> bus = std::move(logind);
    for (;;) {
        qvhc::UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        if (bus->closed()) {
            auto again = Logind::connect();
            if (!again) {
                continue;
            }
            bus = std::move(again);
        }
        std::string executable;
        auto peer = check.check(client.get(), *bus, &executable);
        if (!peer) {
            refusals.refused("refused a client: " + LockScreenLog::ascii(executable));
            continue;
        }
        // Refused before any thread starts.
        auto slot = slots.take(peer->uid);
        if (!slot) {
            refusals.refused("refused a client: too many connections");
            continue;
        }
        std::thread([fd = std::move(client), trusted = std::move(*peer), &services, bus,
                     slot = std::move(slot)]() mutable {
            HelperConnection(std::move(fd), std::move(trusted), services, bus).serve();
        }).detach();
    }
}

}  // namespace qvsvc
