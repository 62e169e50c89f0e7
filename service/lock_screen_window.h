#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "linux/unique_fd.h"

namespace qvhc::x11 {
class Connection;
}

namespace qvsvc {

// The session's screen locker as the X server shows it, so that a password
// is typed into nothing else: some client holds the keyboard, and the top
// window, which covers the whole screen, was made by a live process of the
// session's user (or root). What it cannot prove on X11: that the client
// holding the keyboard is the one that made that window.
class LockScreenWindow {
public:
    // uid: the session's user, whose locker it must be.
    explicit LockScreenWindow(uid_t uid);
    ~LockScreenWindow();

    // Looks for the locker; false, with the reason, when there is none.
    bool find(std::string* why);
    // Whether what find() saw still holds; asked before every key.
    bool stillInFront();

private:
    struct Front {
        unsigned long window = 0;
        pid_t pid = 0;
    };
    bool keyboardHeldByAnother();
    bool frontNow(Front* front, std::string* why);

    uid_t uid_;
    std::unique_ptr<qvhc::x11::Connection> connection_;
    Front found_;
    qvhc::UniqueFd pidfd_;  // the locker's process, so that its pid cannot be reused unseen
};

}  // namespace qvsvc
