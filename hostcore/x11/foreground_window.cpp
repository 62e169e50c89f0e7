#include "x11/foreground_window.h"

#include <sys/stat.h>

#include <string>

#include "x11/client_process.h"
#include "x11/ewmh.h"
#include "x11/x11_connection.h"

namespace qvhc {

ForegroundWindow::ForegroundWindow() = default;
ForegroundWindow::~ForegroundWindow() = default;

bool ForegroundWindow::reachable() {
    if (!connection_ || connection_->lost()) {
        connection_ = x11::Connection::open();
    }
    return connection_ != nullptr;
}

ForegroundWindow::WindowId ForegroundWindow::active() {
    return reachable() ? x11::Ewmh(connection_->display()).activeWindow() : 0;
}

bool ForegroundWindow::ownedByRoot(WindowId window) {
    if (!window || !reachable()) {
        return false;
    }
    // Asked of the X server, not of the window: any program may write a pid
    // of its choice into _NET_WM_PID.
    const pid_t pid = x11::clientProcess(connection_->display(), Window(window));
    struct stat info{};
    // /proc/PID belongs to the process's real owner.
    return pid > 0 && ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == 0;
}

}  // namespace qvhc
