#include "service/connection_slots.h"

namespace qvsvc {

std::unique_ptr<ConnectionSlots::Slot> ConnectionSlots::take(uid_t uid) {
    std::lock_guard lock(mutex_);
    int& mine = perUser_[uid];
    if (mine >= kPerUser || total_ >= kTotal) {
        return nullptr;
    }
    ++mine;
    ++total_;
    return std::make_unique<Slot>(*this, uid);
}

void ConnectionSlots::release(uid_t uid) {
    std::lock_guard lock(mutex_);
    if (--perUser_[uid] <= 0) {
        perUser_.erase(uid);
    }
    --total_;
}

int ConnectionSlots::inUse() const {
    std::lock_guard lock(mutex_);
    return total_;
}

}  // namespace qvsvc
