#pragma once

#include <optional>
#include <string>

namespace qvhc {

class Logind;

// Whether a device watching this PC would see a lock screen instead of the
// user's desktop: the user's session has logind's LockedHint set, or it sits
// in the background while seat0 shows a sign-in screen (a greeter, or a
// session with no user). False when logind cannot be asked: a host without
// it must keep streaming. Asked over a connection the caller keeps.
bool sessionLocked(Logind& logind);
// The same over one connection kept between calls, for a caller that asks
// every second: made again when the bus has closed it or the system bus's
// address has changed. Safe from any thread.
bool sessionLockedOverKeptConnection();

// The logind session id whose lock-screen helper this host talks to: its
// own, except while it sits in the background and seat0 shows a sign-in
// screen, which is then the one a device would see. None without logind or
// a session.
std::optional<std::string> targetSessionId();

}  // namespace qvhc
