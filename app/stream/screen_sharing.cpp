#include "app/stream/screen_sharing.h"

#include "app/native/host_core_library.h"

namespace qv {

ScreenSharing::ScreenSharing(Reader read) : read_(std::move(read)) {
    connect(&timer_, &QTimer::timeout, this, &ScreenSharing::poll);
    timer_.start(kPollMs);
}

void ScreenSharing::poll() {
    const int value = read_ ? read_() : QVHC_SHARING_FREE;
    const State now = value == QVHC_SHARING_ASKING    ? State::Asking
                      : value == QVHC_SHARING_REFUSED ? State::Refused
                                                      : State::Free;
    if (now != state_) {
        state_ = now;
        emit changed();
    }
}

}  // namespace qv
