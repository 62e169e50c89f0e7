#pragma once

#include <memory>

namespace qvhc::x11 {
class Connection;
}

namespace qvsvc {

// The session display's active window, as the window manager reports it.
class ForegroundWindow {
public:
    ForegroundWindow();
    ~ForegroundWindow();
    // True when the active window belongs to a program running as root (the
    // Linux reading of an elevated program in front).
    bool ownedByRoot();

private:
    std::unique_ptr<qvhc::x11::Connection> connection_;
};

}  // namespace qvsvc
