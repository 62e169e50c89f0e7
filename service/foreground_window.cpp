#include "service/foreground_window.h"

#include <sys/stat.h>

#include <string>

#include "x11/ewmh.h"
#include "x11/x11_connection.h"

namespace qvsvc {

ForegroundWindow::ForegroundWindow() = default;
ForegroundWindow::~ForegroundWindow() = default;

bool ForegroundWindow::ownedByRoot() {
    if (!connection_ || connection_->lost()) {
        connection_ = qvhc::x11::Connection::open();
        if (!connection_) {
            return false;
        }
    }
    qvhc::x11::Ewmh ewmh(connection_->display());
    const Window active = ewmh.activeWindow();
    const int64_t pid = active ? ewmh.pid(active) : 0;
    struct stat info{};
    // /proc/PID belongs to the process's real owner.
    return pid > 0 && ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == 0;
}

}  // namespace qvsvc
