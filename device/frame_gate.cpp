#include "device/frame_gate.h"

namespace qv::device {

namespace {

// Serial-number order, so that the comparison survives the wrap to 0.
bool isNewer(std::uint32_t number, std::uint32_t than) {
    return static_cast<std::int32_t>(number - than) > 0;
}

}  // namespace

void FrameGate::restart(Clock::time_point now) {
    awaitingKeyframe_ = true;
    quietUntil_ = now + kRequestSpacing;
    lastCaptureTime_.reset();
    // UDP frame numbers go on across a restart: they count what the host
    // sealed for this viewer, not what the encoder produced.
}

void FrameGate::missed() {
    awaitingKeyframe_ = true;
    quietUntil_.reset();  // this keyframe the host does not know we need
}

FrameGate::Verdict FrameGate::admit(const Frame& frame) {
    if (frame.udpNumber) {
        const std::uint32_t number = *frame.udpNumber;
        if (nextUdpNumber_ && number != *nextUdpNumber_) {
            if (!isNewer(number, *nextUdpNumber_))
                return Verdict::Late;  // completed after a newer one went on
            missed();                  // the frames in between never completed
        }
        nextUdpNumber_ = number + 1;
    }
    // The two paths are not ordered with each other: a frame that arrives
    // after a newer one from the other path cannot be decoded any more, and
    // what followed it lacks a reference.
    if (lastCaptureTime_ && frame.captureTime < *lastCaptureTime_) {
        missed();
        return Verdict::Late;
    }
    if (awaitingKeyframe_) {
        if (!frame.keyframe)
            return Verdict::AwaitingKeyframe;
        awaitingKeyframe_ = false;
        quietUntil_.reset();
    }
    lastCaptureTime_ = frame.captureTime;
    return Verdict::Decode;
}

bool FrameGate::requestDue(Clock::time_point now) {
    if (!awaitingKeyframe_)
        return false;
    if (quietUntil_ && now < *quietUntil_)
        return false;
    if (lastRequest_ && now - *lastRequest_ < kRequestSpacing)
        return false;
    lastRequest_ = now;
    ++requests_;
    return true;
}

}  // namespace qv::device
