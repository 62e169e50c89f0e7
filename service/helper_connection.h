#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "input.h"
#include "linux/unique_fd.h"
#include "secure_message.h"
#include "x11/foreground_window.h"
#include "service/peer_check.h"
#include "service/unlock_flow.h"
#include "service/logind.h"

namespace qvsvc {

class LockScreenLog;

// What one connection's requests need from the helper.
struct HelperServices {
    std::string session;       // the helper's logind session
    std::string settingsFile;  // for AdminControl, read per request
    const PeerCheck* peerCheck = nullptr;
    LockScreenLog* log = nullptr;
    UnlockFlow::PasswordCheck passwordCheck;
    UnlockFlow::Sleep sleep;
    // Factories, so that tests can watch what the helper captures and types.
    std::function<std::unique_ptr<qvhc::Capture>(int32_t displayId)> makeCapture;
    std::function<std::unique_ptr<qvhc::Input>()> makeInput;
};

// Serves one trusted client until it disconnects, sends a length above the
// limit, or stops being trusted. Frames and input reach the session's
// display only while its lock screen is up, or, with administrator control
// on, for a root program in front of the unlocked desktop.
class HelperConnection {
public:
    HelperConnection(qvhc::UniqueFd fd, TrustedPeer peer, const HelperServices& services,
                     std::unique_ptr<Logind> logind);
    ~HelperConnection();
    void serve();

private:
    void handle(const qvhc::SecureMessage& message, bool locked);
    void open(const qvhc::SecureMessage& message, bool locked);
    void fetch(const qvhc::SecureMessage& message, bool locked);
    void input(const qvhc::SecureMessage& message, bool locked);
    void unlock(qvhc::SecureMessage& message);
    void target(const qvhc::SecureMessage& message);
    bool adminControl() const;
    qvhc::Input& injector();

    qvhc::UniqueFd fd_;
    TrustedPeer peer_;
    const HelperServices& services_;
    std::unique_ptr<Logind> logind_;
    std::unique_ptr<qvhc::Capture> capture_;
    std::unique_ptr<qvhc::Input> input_;
    qvhc::ForegroundWindow foreground_;
    bool buttonsHeld_ = false;
    int32_t lastX_ = 0, lastY_ = 0, lastWidth_ = 0, lastHeight_ = 0;
};

}  // namespace qvsvc
