#include "service/lock_screen_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include "service/pidfd.h"
#include "x11/client_process.h"
#include "x11/x11_connection.h"

namespace qvsvc {
namespace {

// /proc/PID belongs to the process's real owner.
bool ownerOf(pid_t pid, uid_t* uid) {
    struct stat info {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0) {
        return false;
    }
    *uid = info.st_uid;
    return true;
}

}  // namespace

LockScreenWindow::LockScreenWindow(uid_t uid)
    : uid_(uid), connection_(qvhc::x11::Connection::open()) {}

LockScreenWindow::~LockScreenWindow() = default;

// A grab of our own fails with AlreadyGrabbed only while another client
// holds the keyboard; when it succeeds it is given back at once.
bool LockScreenWindow::keyboardHeldByAnother() {
    Display* d = connection_->display();
    const int result =
        XGrabKeyboard(d, connection_->root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) {
        XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        return false;
    }
    return result == AlreadyGrabbed;
}

bool LockScreenWindow::frontNow(Front* front, std::string* why) {
    Display* d = connection_->display();
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, connection_->root(), &rootReturn, &parent, &children, &count)) {
        *why = "the screen's windows cannot be read";
        return false;
    }
    // Children come bottom first: the last viewable one is in front.
    Window top = 0;
    XWindowAttributes attributes{};
    {
        qvhc::x11::ErrorTrap trap(d);
        for (unsigned int i = count; i-- > 0 && !top;) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                a.c_class == InputOutput) {
                top = children[i];
                attributes = a;
            }
        }
        trap.failed();
    }
    if (children) {
        XFree(children);
    }
    const int screenWidth = DisplayWidth(d, DefaultScreen(d));
    const int screenHeight = DisplayHeight(d, DefaultScreen(d));
    if (!top || attributes.x > 0 || attributes.y > 0 ||
        attributes.x + attributes.width < screenWidth ||
        attributes.y + attributes.height < screenHeight) {
        *why = "no window covering the screen is in front";
        return false;
    }
    const pid_t pid = qvhc::x11::clientProcess(d, top);
    uid_t owner = 0;
    if (pid <= 0 || !ownerOf(pid, &owner)) {
        *why = "the window in front has no local process";
        return false;
    }
    if (owner != uid_ && owner != 0) {
        *why = "the window in front belongs to another user";
        return false;
    }
    front->window = top;
    front->pid = pid;
    return true;
}

bool LockScreenWindow::find(std::string* why) {
    pidfd_.reset();
    found_ = {};
    if (!connection_ || connection_->lost()) {
        *why = "the display cannot be reached";
        return false;
    }
    if (!keyboardHeldByAnother()) {
        *why = "no program holds the keyboard";
        return false;
    }
    Front front;
    if (!frontNow(&front, why)) {
        return false;
    }
    qvhc::UniqueFd pidfd = openPidfd(front.pid);
    if (!pidfd.valid()) {
        *why = "the window's process is gone";
        return false;
    }
    found_ = front;
    pidfd_ = std::move(pidfd);
    return true;
}

bool LockScreenWindow::stillInFront() {
    if (!pidfd_.valid() || !connection_ || connection_->lost() || !stillRunning(pidfd_.get()) ||
        !keyboardHeldByAnother()) {
        return false;
    }
    Front front;
    std::string why;
    return frontNow(&front, &why) && front.window == found_.window && front.pid == found_.pid;
}

}  // namespace qvsvc
