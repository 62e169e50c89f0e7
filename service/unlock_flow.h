#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "service/logind.h"

namespace qvhc {
class Input;
}

namespace qvsvc {

class LockScreenLog;

// What the helper does with an unlock request: wake the screen, check the
// password with PAM for the session's user, ask logind to unlock the
// session, and when the lock screen is still up after a short wait (a locker
// that ignores logind), type the password into it and press Enter. Every
// decision is logged; the password, its length or any part of it never is.
class UnlockFlow {
public:
    using PasswordCheck = std::function<bool(const std::string& user, const char* password)>;
    using Sleep = std::function<void(int ms)>;

    static constexpr int kLockerWaitMs = 1500;
    static constexpr int kPollMs = 150;

    UnlockFlow(std::string session, Logind& logind, qvhc::Input& input, LockScreenLog& log,
               PasswordCheck check, Sleep sleep);

    // utf16le: the request's payload; the caller wipes it afterwards.
    void run(const std::vector<uint8_t>& utf16le);

    // UTF-16LE to UTF-8 into a buffer the caller wipes; false for broken
    // surrogates.
    static bool toUtf8(const std::vector<uint8_t>& utf16le, std::vector<char>* out);

private:
    bool locked();
    void typePassword(const std::vector<uint8_t>& utf16le);

    std::string session_;
    Logind& logind_;
    qvhc::Input& input_;
    LockScreenLog& log_;
    PasswordCheck check_;
    Sleep sleep_;
};

}  // namespace qvsvc
