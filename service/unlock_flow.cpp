#include "service/unlock_flow.h"

#include <X11/keysym.h>

#include <cstring>

#include "character_keysym.h"
#include "input.h"
#include "service/lock_screen_log.h"
#include "service/lock_screen_window.h"
#include "service/logind.h"
#include "service/password_throttle.h"

namespace qvsvc {
namespace {

constexpr char kLockScreen[] = "lock screen";

// Zeroes memory in a way the compiler may not drop as a dead store.
void wipe(void* data, std::size_t size) {
    explicit_bzero(data, size);
}

// Decodes the next code point; 0 at the end, UINT32_MAX for a broken surrogate.
uint32_t nextCodePoint(const std::vector<uint8_t>& utf16le, std::size_t* offset) {
    auto unit = [&](std::size_t at) { return uint32_t(utf16le[at]) | (uint32_t(utf16le[at + 1]) << 8); };
    if (*offset + 1 >= utf16le.size()) {
        return 0;
    }
    const uint32_t first = unit(*offset);
    *offset += 2;
    if (first < 0xd800 || first > 0xdfff) {
        return first;
    }
    if (first > 0xdbff || *offset + 1 >= utf16le.size()) {
        return UINT32_MAX;
    }
    const uint32_t second = unit(*offset);
    if (second < 0xdc00 || second > 0xdfff) {
        return UINT32_MAX;
    }
    *offset += 2;
    return 0x10000 + ((first - 0xd800) << 10) + (second - 0xdc00);
}

}  // namespace

UnlockFlow::UnlockFlow(std::string session, Logind& logind, qvhc::Input& input, LockScreenLog& log,
                       PasswordCheck check, Sleep sleep, PasswordThrottle& throttle)
    : session_(std::move(session)),
      logind_(logind),
      input_(input),
      log_(log),
      check_(std::move(check)),
      sleep_(std::move(sleep)),
      throttle_(throttle) {}

bool UnlockFlow::toUtf8(const std::vector<uint8_t>& utf16le, std::vector<char>* out) {
    out->clear();
    out->reserve(utf16le.size() * 2 + 1);
    std::size_t offset = 0;
    for (uint32_t cp; (cp = nextCodePoint(utf16le, &offset)) != 0;) {
        if (cp == UINT32_MAX) {
            return false;
        }
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out->push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    out->push_back('\0');
    return true;
}

UnlockFlow::Lock UnlockFlow::lockState() {
    const auto session = logind_.session(session_);
    const auto locked = session ? session->lockedIfKnown() : std::nullopt;
    if (!locked) {
        return Lock::Unknown;
    }
    return *locked ? Lock::Locked : Lock::Unlocked;
}

void UnlockFlow::run(const std::vector<uint8_t>& utf16le, const TrustedPeer& peer) {
    const auto session = logind_.session(session_);
    if (!session || !session->lockedIfKnown()) {
        log_.write("unlock asked: session %s cannot be read: nothing done",
                   LockScreenLog::ascii(session_).c_str());
        return;
    }
    const bool isLocked = *session->lockedIfKnown();
    log_.write("unlock asked: locked %d, input desktop '%s'", isLocked ? 1 : 0, isLocked ? kLockScreen : "");
    if (!isLocked) {
        return;
    }
    // From a session switched away from, the password is that session's
    // user's: the greeter in front belongs to nobody who could type it.
    const auto own = peer.otherSession ? logind_.session(peer.session) : session;
    if (!own || own->uid != peer.uid || own->user.empty()) {
        log_.write("unlock asked from a session that cannot be read: nothing done");
        return;
    }
    // A blanked screen wakes on a key; Ctrl types nothing into the locker.
    input_.key(XK_Control_L, true);
    input_.key(XK_Control_L, false);
    log_.write("woke it with %d key presses", 1);
    log_.write("after waking: input desktop '%s', still locked %d", kLockScreen,
               lockState() != Lock::Unlocked ? 1 : 0);
    if (!checkPassword(own->user, peer.uid, utf16le)) {
        return;
    }
    if (peer.otherSession) {
        const bool unlocked = logind_.unlockSession(peer.session);
        const bool activated = unlocked && logind_.activateSession(peer.session);
        log_.write("asked logind to unlock session %s and bring it to the front: %s",
                   LockScreenLog::ascii(peer.session).c_str(), activated ? "yes" : "no");
        return;
    }
    log_.write("asked logind to unlock: %s", logind_.unlockSession(session_) ? "yes" : "no");
    Lock state = lockState();
    for (int waited = 0; waited < kLockerWaitMs && state == Lock::Locked; waited += kPollMs) {
        sleep_(kPollMs);
        state = lockState();
    }
    if (state == Lock::Unlocked) {
        log_.write("session unlocked");
        return;
    }
    if (state == Lock::Unknown) {
        log_.write("session %s cannot be read: typed nothing",
                   LockScreenLog::ascii(session_).c_str());
        return;
    }
    // The locker did not follow logind: type the (verified) password into it.
    typePassword(utf16le, session->uid);
}

bool UnlockFlow::checkPassword(const std::string& user, uid_t peer,
                               const std::vector<uint8_t>& utf16le) {
    std::vector<char> password;
    if (!toUtf8(utf16le, &password)) {
        wipe(password.data(), password.size());
        log_.write("password is not valid UTF-16: typed nothing");
        return false;
    }
    const char* why = nullptr;
    if (!throttle_.admit(peer, &why)) {
        wipe(password.data(), password.size());
        log_.write("password check for '%s' not made: %s", LockScreenLog::ascii(user).c_str(), why);
        return false;
    }
    const bool accepted = check_(user, password.data());
    wipe(password.data(), password.size());
    throttle_.finished(accepted);
    if (accepted) {
        log_.write("password check for '%s': accepted", LockScreenLog::ascii(user).c_str());
    } else {
        log_.write("password check for '%s': refused (%d refused since the helper started)",
                   LockScreenLog::ascii(user).c_str(), throttle_.failures());
    }
    return accepted;
}

void UnlockFlow::typePassword(const std::vector<uint8_t>& utf16le, uid_t sessionUser) {
    // Only into the locker's own window, looked at again before every key:
    // a stale lock hint over an ordinary window must not hand it the password.
    LockScreenWindow locker(sessionUser);
    std::string why;
    if (!locker.find(&why)) {
        log_.write("typed nothing, still locked: %s", why.c_str());
        return;
    }
    std::size_t offset = 0;
    for (uint32_t cp; (cp = nextCodePoint(utf16le, &offset)) != 0 && cp != UINT32_MAX;) {
        if (!locker.stillInFront()) {
            log_.write("stopped typing, still locked: the lock screen left the front");
            return;
        }
        // A control character has no key; the injector would drop it too.
        if (const int32_t keysym = qvhc::characterKeysym(cp); keysym != 0) {
            input_.key(keysym, true);
            input_.key(keysym, false);
        }
        cp = 0;
    }
    log_.write("typed: %s on '%s'", "all as keys", kLockScreen);
    if (!locker.stillInFront()) {
        log_.write("did not press Enter, still locked: the lock screen left the front");
        return;
    }
    input_.key(XK_Return, true);
    input_.key(XK_Return, false);
    log_.write("pressed Enter");
}

}  // namespace qvsvc
