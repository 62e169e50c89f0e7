#include "frame_pacer.h"

#include <algorithm>

namespace qvhc {

FramePacer::FramePacer(int64_t nowUs, int64_t intervalUs)
    : credit_(intervalUs), creditTime_(nowUs) {}

int64_t FramePacer::waitUs(int64_t nowUs, int64_t intervalUs) {
    const int64_t capacity = intervalUs * 5 / 2;
    credit_ = std::min(capacity, credit_ + (nowUs - creditTime_));
    creditTime_ = nowUs;
    return std::max<int64_t>(0, intervalUs - credit_);
}

}  // namespace qvhc
