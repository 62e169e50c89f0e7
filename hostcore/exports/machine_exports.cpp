// The machine exports: statistics from /proc, /sys and /etc of this
// machine; the lock state and keep-awake ask logind on the system bus and
// the desktop's screensaver on the session bus; waking uses DISPLAY; the
// password goes to the lock-screen service. Every export catches everything.
#include <cstring>
#include <mutex>
#include <vector>

#include "display_list.h"
#include "linux/keep_awake.h"
#include "linux/machine_stats.h"
#include "linux/secure_unlock.h"
#include "linux/session_lock.h"
#include "qv_hostcore.h"
#include "x11/display_wake.h"

namespace {

// Keep-awake belongs to the process: devices watch the PC, not a thread.
// Never destroyed: the process's end closes the inhibitor's descriptor and
// the bus connection, which releases both, without bus calls during exit.
std::mutex keepAwakeMutex;
qvhc::KeepAwake& keepAwake() {
    static auto* instance = new qvhc::KeepAwake;
    return *instance;
}

}  // namespace

extern "C" {

QVHC_EXPORT int32_t qvhc_machine_stats(char* buf, int32_t capacity) {
    try {
        return qvhc::copyJsonResult(qvhc::MachineStats::shared().json(), buf, capacity);
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_session_locked(void) {
    try {
        // Asked every second by the application's lock monitor: a new bus
        // connection each time would be most of the cost.
        return qvhc::sessionLockedOverKeptConnection() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QVHC_EXPORT int32_t qvhc_unlock(const uint16_t* password, int32_t length) {
    if (!password || length < 1 || length > 256) {
        return 0;
    }
    // The private copy, little-endian UTF-16 as the helper reads it, is
    // wiped on every way out.
    std::vector<uint8_t> payload(std::size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        payload[std::size_t(i) * 2] = uint8_t(password[i] & 0xff);
        payload[std::size_t(i) * 2 + 1] = uint8_t(password[i] >> 8);
    }
    int32_t result = -2;
    try {
        result = qvhc::sendUnlock(payload);
    } catch (...) {
    }
    explicit_bzero(payload.data(), payload.size());
    return result;
}

QVHC_EXPORT void qvhc_wake(void) {
    try {
        qvhc::wakeDisplay();
    } catch (...) {
    }
}

QVHC_EXPORT void qvhc_keep_awake(int32_t on) {
    try {
        std::lock_guard lock(keepAwakeMutex);
        keepAwake().set(on != 0);
    } catch (...) {
    }
}

}  // extern "C"
