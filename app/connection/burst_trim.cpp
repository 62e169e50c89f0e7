#include "app/connection/burst_trim.h"

#include <malloc.h>

namespace qv {

BurstTrim::BurstTrim(const Clock& clock, std::function<void()> trim) : clock_(clock), trim_(std::move(trim)) {}

void BurstTrim::attempt() {
    ++attempts_;
    lastAttempt_ = clock_.now();
}

void BurstTrim::check() {
    if (attempts_ == 0 || clock_.now() - lastAttempt_ < kQuiet)
        return;
    if (attempts_ >= kBurst)
        trim_();
    attempts_ = 0;
}

void BurstTrim::releaseFreedMemory() {
    malloc_trim(0);
}

}  // namespace qv
