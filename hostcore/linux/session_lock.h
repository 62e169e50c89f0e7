#pragma once

#include <optional>
#include <string>

namespace qvhc {

class Logind;

// Whether a device watching this PC would see a lock screen instead of the
// user's desktop: the user's session has logind's LockedHint set, or it sits
// in the background while seat0 shows a sign-in screen (a greeter, or a
// session with no user). False when logind cannot be asked: a host without
// it must keep streaming.
bool sessionLocked();
// The same over a connection the caller keeps.
bool sessionLocked(Logind& logind);

// The logind session id whose lock-screen helper this host talks to: its
// own, except while it sits in the background and seat0 shows a sign-in
// screen, which is then the one a device would see. None without logind or
// a session.
std::optional<std::string> targetSessionId();

}  // namespace qvhc
