#include "linux/session_lock.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "linux/logind.h"

namespace qvhc {

namespace {

// The sign-in screen: a greeter session, or one without a user name.
bool showsNoUser(Logind& logind, const std::string& session) {
    const auto name = logind.text(session, "Name");
    const auto kind = logind.text(session, "Class");
    return !name || name->empty() || (kind && *kind == "greeter");
}

struct Target {
    std::string session;  // object path
    bool own = true;      // false: seat0's sign-in screen in front of ours
};

std::optional<Target> target(Logind& logind) {
    const auto own = logind.ownSession();
    if (!own)
        return std::nullopt;
    const auto shown = logind.activeSessionOfSeat0();
    if (shown && *shown != *own && logind.text(*own, "State") != "active" &&
        showsNoUser(logind, *shown))
        return Target{*shown, false};
    return Target{*own, true};
}

}  // namespace

bool sessionLocked(Logind& logind) {
    const auto found = target(logind);
    if (!found)
        return false;
    return !found->own || logind.flag(found->session, "LockedHint").value_or(false);
}

bool sessionLockedOverKeptConnection() {
    // Never destroyed: it may be asked while exit runs the static destructors.
    struct Kept {
        std::mutex mutex;
        std::unique_ptr<Logind> logind;
        std::string address;
    };
    static auto* kept = new Kept;
    const char* set = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string address = set ? set : "";
    std::lock_guard lock(kept->mutex);
    if (!kept->logind || kept->logind->closed() || kept->address != address) {
        kept->logind.reset();
        kept->logind = Logind::connect();
        kept->address = address;
    }
    return kept->logind && sessionLocked(*kept->logind);
}

std::optional<std::string> targetSessionId() {
    const auto logind = Logind::connect();
    if (!logind)
        return std::nullopt;
    const auto found = target(*logind);
    if (!found)
        return std::nullopt;
    return logind->text(found->session, "Id");
}

}  // namespace qvhc
