#include "linux/session_lock.h"

#include "linux/logind.h"

namespace qvhc {

namespace {

// The sign-in screen: a greeter session, or one without a user name.
bool showsNoUser(Logind& logind, const std::string& session) {
    const auto name = logind.text(session, "Name");
    const auto kind = logind.text(session, "Class");
    return !name || name->empty() || (kind && *kind == "greeter");
}

}  // namespace

bool sessionLocked() {
    const auto logind = Logind::connect();
    if (!logind)
        return false;
    const auto own = logind->ownSession();
    if (!own)
        return false;
    const auto shown = logind->activeSessionOfSeat0();
    if (shown && *shown != *own && logind->text(*own, "State") != "active" &&
        showsNoUser(*logind, *shown))
        return true;
    return logind->flag(*own, "LockedHint").value_or(false);
}

}  // namespace qvhc
