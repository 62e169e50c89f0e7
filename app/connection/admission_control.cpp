#include "app/connection/admission_control.h"

#include <algorithm>

namespace qv {

AdmissionControl::AdmissionControl(const Clock& clock)
    : clock_(clock), globalBucket_(kGlobalCapacity, kGlobalRate, clock.now()) {}

AdmissionControl::Decision AdmissionControl::admit(HandshakeId id, const QString& key,
                                                   bool hostingEnabled, int connectionCount) {
    const Clock::TimePoint now = clock_.now();
    Decision decision;

    if (perKeyBuckets_.size() > kBucketCleanupThreshold)
        forgetIdleBuckets(now);
    auto bucket = perKeyBuckets_.try_emplace(key, kKeyCapacity, kKeyRate, now).first;
    if (!bucket->second.take(now))
        return decision;
    if (!globalBucket_.take(now) || !hostingEnabled)
        return decision;

    if (handshakesFor(key) >= kMaxHandshakesPerKey)
        return decision;
    if (connectionCount >= kMaxConnections)
        return decision;
    if (handshakesInProgress_ >= kMaxHandshakes && !makeRoom(now, decision))
        return decision;

    ++handshakesInProgress_;
    ++perKeyHandshakes_[key];
    keyOf_[id] = key;
    handshakeStarted_.push_back({id, now});
    decision.admitted = true;
    return decision;
}

bool AdmissionControl::makeRoom(Clock::TimePoint now, Decision& decision) {
    // A handshake waiting for the user's decision is never the one to go.
    auto oldest = std::find_if(handshakeStarted_.begin(), handshakeStarted_.end(),
                               [&](const Started& s) { return !awaitingApproval_.contains(s.id); });
    if (oldest == handshakeStarted_.end() || now - oldest->at < kEvictableAge)
        return false;
    decision.evicted = oldest->id;
    handshakeStarted_.erase(oldest);
    return true;
}

void AdmissionControl::finish(HandshakeId id) {
    auto key = keyOf_.find(id);
    if (key == keyOf_.end())
        return;
    --handshakesInProgress_;
    auto count = perKeyHandshakes_.find(key->second);
    if (count != perKeyHandshakes_.end() && --count->second <= 0)
        perKeyHandshakes_.erase(count);
    keyOf_.erase(key);
    std::erase_if(handshakeStarted_, [id](const Started& s) { return s.id == id; });
    awaitingApproval_.erase(id);
}

void AdmissionControl::setAwaitingApproval(HandshakeId id, bool awaiting) {
    if (awaiting) {
        awaitingApproval_.insert(id);
    } else {
        awaitingApproval_.erase(id);
    }
}

int AdmissionControl::handshakesFor(const QString& key) const {
    auto it = perKeyHandshakes_.find(key);
    return it == perKeyHandshakes_.end() ? 0 : it->second;
}

void AdmissionControl::forgetIdleBuckets(Clock::TimePoint now) {
    std::erase_if(perKeyBuckets_,
                  [now](const auto& entry) { return entry.second.wouldBeFull(now); });
}

}  // namespace qv
