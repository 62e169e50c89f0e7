#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>

namespace qvsvc {

// Caps the helper's connections, per user and in total, so that no client
// can pile up threads in a root process. A slot is taken before a
// connection's thread starts and given back when the slot is destroyed.
class ConnectionSlots {
public:
    static constexpr int kPerUser = 4;
    static constexpr int kTotal = 16;

    class Slot {
    public:
        Slot(ConnectionSlots& owner, uid_t uid) : owner_(owner), uid_(uid) {}
        ~Slot() { owner_.release(uid_); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        ConnectionSlots& owner_;
        uid_t uid_;
    };

    // Null when the user or everybody has no slot left.
    std::unique_ptr<Slot> take(uid_t uid);
    int inUse() const;

private:
    void release(uid_t uid);

    mutable std::mutex mutex_;
    std::map<uid_t, int> perUser_;
    int total_ = 0;
};

}  // namespace qvsvc
