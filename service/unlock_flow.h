#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/logind.h"
#include "service/peer_check.h"

namespace qvhc {
class Input;
}

namespace qvsvc {

class LockScreenLog;
class PasswordThrottle;

// What the helper does with an unlock request: wake the screen, check the
// password with PAM for the session's user, ask logind to unlock the
// session, and when the lock screen is still up after a short wait (a locker
// that ignores logind), type the password into the locker's window and
// press Enter. The keys go only to a locker found in front, and stop when it
// is no longer there. A request from a session switched away from (the
// greeter in front) opens that session: its user's password unlocks it and
// brings it back. A session that cannot be read gets nothing. Every decision
// is logged; the password, its length or any part of it never is.
class UnlockFlow {
public:
    using PasswordCheck = std::function<bool(const std::string& user, const char* password)>;
    using Sleep = std::function<void(int ms)>;

    static constexpr int kLockerWaitMs = 1500;
    static constexpr int kPollMs = 150;

    UnlockFlow(std::string session, Logind& logind, qvhc::Input& input, LockScreenLog& log,
               PasswordCheck check, Sleep sleep, PasswordThrottle& throttle);

    // utf16le: the request's payload; the caller wipes it afterwards.
    void run(const std::vector<uint8_t>& utf16le, const TrustedPeer& peer);

    // UTF-16LE to UTF-8 into a buffer the caller wipes; false for broken
    // surrogates.
    static bool toUtf8(const std::vector<uint8_t>& utf16le, std::vector<char>* out);

private:
    enum class Lock { Unknown, Unlocked, Locked };
    Lock lockState();
    bool checkPassword(const std::string& user, uid_t peer, const std::vector<uint8_t>& utf16le);
    void typePassword(const std::vector<uint8_t>& utf16le, uid_t sessionUser);

    std::string session_;
    Logind& logind_;
    qvhc::Input& input_;
    LockScreenLog& log_;
    PasswordCheck check_;
    Sleep sleep_;
    PasswordThrottle& throttle_;
};

}  // namespace qvsvc
