#include "service/service_supervisor.h"

#include <sys/random.h>
#include <unistd.h>

#include "linux/secure_pipe_client.h"
#include "linux/service_settings.h"
#include "service/lock_screen_log.h"
#include "service/logind.h"

namespace qvsvc {

ServiceSupervisor::ServiceSupervisor(const ServiceLayout& layout, LockScreenLog& log)
    : layout_(layout), log_(log), program_(folderOf(ownExecutable()) + "/" + ServiceLayout::kProgramName) {}

std::string ServiceSupervisor::newSuffix() {
    uint8_t random[16];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : random) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

void ServiceSupervisor::endHelper() {
    const std::string session = helper_.session();
    helper_.stop();
    ::unlink(qvhc::SecureChannelPlace::socketPath(layout_.runDir, session, suffix_).c_str());
}

void ServiceSupervisor::check(Logind& logind) {
    const auto activeId = logind.activeSession(kSeat);
    const auto active = activeId ? logind.session(*activeId) : std::nullopt;
    const bool usable = active && active->graphical();

    if (helper_.pid() > 0 && !helper_.running()) {
        log_.write("helper in session %s ended", LockScreenLog::ascii(helper_.session()).c_str());
        ::unlink(qvhc::SecureChannelPlace::socketPath(layout_.runDir, helper_.session(), suffix_).c_str());
    }
    if (helper_.pid() > 0) {
        if (usable && helper_.session() == active->id) {
            return;
        }
        log_.write("active session changed: ending the helper in session %s",
                   LockScreenLog::ascii(helper_.session()).c_str());
        endHelper();
    }
    if (usable) {
        if (helper_.start(program_, suffix_, *active)) {
            log_.write("started a helper in session %s", LockScreenLog::ascii(active->id).c_str());
        } else {
            log_.write("could not start a helper in session %s", LockScreenLog::ascii(active->id).c_str());
        }
    }
}

int ServiceSupervisor::run() {
    suffix_ = newSuffix();
    if (suffix_.empty() ||
        !qvhc::ServiceSettings(layout_.settingsFile).write(qvhc::ServiceSettings::kPipe, suffix_)) {
        return 1;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    log_.write("service started");

    for (;;) {
        // A fresh bus connection every round: a restarted bus or logind must
        // not look like a seat without sessions for the rest of the run.
        if (auto logind = Logind::connect()) {
            check(*logind);
        }
        const timespec interval{kIntervalMs / 1000, (kIntervalMs % 1000) * 1000000L};
        const int signal = sigtimedwait(&stopSignals, nullptr, &interval);
        if (signal == SIGTERM || signal == SIGINT) {
            break;
        }
    }
    endHelper();
    log_.write("service stopped");
    return 0;
}

}  // namespace qvsvc
