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
class PasswordThrottle;

// What one connection's requests need from the helper.
struct HelperServices {
    std::string session;       // the helper's logind session
    std::string settingsFile;  // for AdminControl, read per request
    const PeerCheck* peerCheck = nullptr;
    LockScreenLog* log = nullptr;
    PasswordThrottle* throttle = nullptr;
    UnlockFlow::PasswordCheck passwordCheck;
    UnlockFlow::Sleep sleep;
    // Factories, so that tests can watch what the helper captures and types.
    std::function<std::unique_ptr<qvhc::Capture>(int32_t displayId)> makeCapture;
    std::function<std::unique_ptr<qvhc::Input>()> makeInput;
};

// Serves one trusted client until it disconnects, sends a length above the
// limit, stays silent past kIdleMs, takes longer than kMessageMs over one
// message (or over reading a reply), or stops being trusted. Frames and
// input reach the session's display only while its lock screen is up, or,
// with administrator control on, for a root program in front of the
// unlocked desktop; a session that cannot be read gets nothing.
class HelperConnection {
public:
    static constexpr int kIdleMs = 60000;
    static constexpr int kMessageMs = 5000;

    HelperConnection(qvhc::UniqueFd fd, TrustedPeer peer, const HelperServices& services,
                     std::shared_ptr<Logind> logind);
    ~HelperConnection();
    void serve();

private:
    enum class Screen { Unknown, Desktop, LockScreen };

    bool waitForRequest();
    void handle(const qvhc::SecureMessage& message, Screen screen);
    void open(const qvhc::SecureMessage& message, bool locked);
    void fetch(const qvhc::SecureMessage& message, bool locked);
    void input(const qvhc::SecureMessage& message, Screen screen);
    void unlock(qvhc::SecureMessage& message);
    void target(const qvhc::SecureMessage& message);
    bool adminControl() const;
    qvhc::Input& injector();

    qvhc::UniqueFd fd_;
    TrustedPeer peer_;
    const HelperServices& services_;
    std::shared_ptr<Logind> logind_;
    std::unique_ptr<qvhc::Capture> capture_;
    std::unique_ptr<qvhc::Input> input_;
    qvhc::ForegroundWindow foreground_;
    bool buttonsHeld_ = false;
    int32_t lastX_ = 0, lastY_ = 0, lastWidth_ = 0, lastHeight_ = 0;
};

}  // namespace qvsvc
