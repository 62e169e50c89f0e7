#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "linux/unique_fd.h"
#include "secure_message.h"

namespace qvhc {

// Where the lock-screen helper listens: "<runDir>/secure-<session>-<suffix>.sock",
// the suffix being the settings' "Pipe" value, which changes at every start
// of the service.
struct SecureChannelPlace {
    static constexpr char kDefaultRunDir[] = "/run/quorlaven-host";

    std::string settingsFile;
    std::string runDir;

    // QUORLAVEN_SERVICE_SETTINGS and QUORLAVEN_SERVICE_RUN_DIR (tests) or the defaults.
    static SecureChannelPlace fromEnvironment();
    static std::string socketPath(const std::string& runDir, const std::string& session,
                                  const std::string& suffix);
};

// The host core's connection to the lock-screen helper. It connects on
// demand, at most once a second, and only to a helper that runs as root:
// the socket file must be root's and so must the process listening on it.
// Any failed write or read closes the connection, so that the next use
// connects afresh.
class SecurePipeClient {
public:
    using MsClock = std::function<int64_t()>;  // milliseconds, never stepping back
    using SessionSource = std::function<std::string()>;

    static constexpr int64_t kRetrySpacingMs = 1000;
    static constexpr int32_t kServerNotTrusted = -1;
    static constexpr int kIoLimitMs = 5000;

    // session: the logind session whose helper to reach; by default the one
    // a device would see (targetSessionId). ioLimitMs: how long one write,
    // or one reply beyond the wait the request itself asked for, may take
    // before the helper counts as hung and the connection is closed.
    explicit SecurePipeClient(SecureChannelPlace place = SecureChannelPlace::fromEnvironment(),
                              SessionSource session = targetSession, MsClock clock = steadyMs,
                              int ioLimitMs = kIoLimitMs);

    bool connect();
    bool connected() const { return fd_.valid(); }
    void close() { fd_.reset(); }
    // 0, the errno of the failed connection, or kServerNotTrusted.
    int32_t lastError() const { return lastError_; }

    bool send(SecureMessageType type, const std::vector<uint8_t>& payload);
    // Reads one reply; false (and closed) when it fails, has another type,
    // or takes longer than waitMs (what the request let the helper wait)
    // plus the I/O limit.
    bool receive(SecureMessageType type, std::vector<uint8_t>* payload, int waitMs = 0);

    static std::string targetSession();
    static int64_t steadyMs();

private:
    SecureChannelPlace place_;
    SessionSource session_;
    MsClock clock_;
    UniqueFd fd_;
    int ioLimitMs_;
    int32_t lastError_ = 0;
    int64_t lastAttemptMs_;
};

}  // namespace qvhc
