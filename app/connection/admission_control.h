#pragma once

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/connection/token_bucket.h"
#include "app/util/clock.h"

namespace qv {

using HandshakeId = quint64;

// Decides which accepted sockets may start a handshake: per-address and global
// connection rates, handshakes per address, and the overall handshake and
// connection ceilings. It only counts; the server destroys the sockets.
class AdmissionControl {
public:
    static constexpr double kKeyCapacity = 10;
    static constexpr double kKeyRate = 1;
    static constexpr double kGlobalCapacity = 30;
    static constexpr double kGlobalRate = 5;
    static constexpr std::size_t kBucketCleanupThreshold = 1024;
    static constexpr int kMaxHandshakesPerKey = 2;
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxHandshakes = 6;
    static constexpr std::chrono::seconds kEvictableAge{2};

    struct Decision {
        bool admitted = false;
        // A handshake that has to make room for this one; the caller destroys its socket.
        std::optional<HandshakeId> evicted;
    };

    explicit AdmissionControl(const Clock& clock);

    Decision admit(HandshakeId id, const QString& key, bool hostingEnabled, int connectionCount);

    // The handshake ended, however it ended.
    void finish(HandshakeId id);

    void setAwaitingApproval(HandshakeId id, bool awaiting);

    int handshakesInProgress() const { return handshakesInProgress_; }
    int handshakesFor(const QString& key) const;
    std::size_t bucketCount() const { return perKeyBuckets_.size(); }

private:
    struct Started {
        HandshakeId id;
        Clock::TimePoint at;
    };

    void forgetIdleBuckets(Clock::TimePoint now);
    bool makeRoom(Clock::TimePoint now, Decision& decision);

    const Clock& clock_;
    std::map<QString, TokenBucket> perKeyBuckets_;
    TokenBucket globalBucket_;
    int handshakesInProgress_ = 0;
    std::map<QString, int> perKeyHandshakes_;
    std::map<HandshakeId, QString> keyOf_;
    std::vector<Started> handshakeStarted_;  // oldest first
    std::set<HandshakeId> awaitingApproval_;
};

}  // namespace qv
