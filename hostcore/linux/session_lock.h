#pragma once

namespace qvhc {

// Whether a device watching this PC would see a lock screen instead of the
// user's desktop: the user's session has logind's LockedHint set, or it sits
// in the background while seat0 shows a sign-in screen (a greeter, or a
// session with no user). False when logind cannot be asked: a host without
// it must keep streaming.
bool sessionLocked();

}  // namespace qvhc
