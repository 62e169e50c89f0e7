#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qv::device {

enum class MediaRoute : std::uint8_t { Tcp, Udp };

// Decides which received frames go to the decoder. A delta frame only decodes
// on top of every frame before it, so once anything is missing (a UDP frame
// that never completed, a frame that came too late, a frame the decoder
// refused) the viewer passes nothing but a keyframe and asks the host for one,
// at most once a second until it comes.
class FrameGate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRequestSpacing{1};

    enum class Verdict : std::uint8_t {
        Decode,
        AwaitingKeyframe,  // a delta frame while a keyframe is wanted
        Late,              // older than a frame already passed on
    };

    struct Frame {
        MediaRoute route = MediaRoute::Tcp;
        std::optional<std::uint32_t> udpNumber;  // the UDP frame number
        std::int64_t captureTime = 0;
        bool keyframe = false;
    };

    // A new stream, a joined one or a new codec: the host sends a keyframe
    // unasked, so a request only follows when none came within a spacing.
    void restart(Clock::time_point now);

    Verdict admit(const Frame& frame);

    // A new UDP path: the host numbers its frames from 0 again.
    void newUdpPath() { nextUdpNumber_ = 0; }

    // Something the decoder needs was lost: a keyframe is wanted, and asked
    // for as soon as the spacing since the last request allows.
    void missed();

    // True when a keyframe request should leave now; it is counted as sent.
    bool requestDue(Clock::time_point now);

    bool awaitingKeyframe() const { return awaitingKeyframe_; }
    std::uint64_t requests() const { return requests_; }

private:
    bool awaitingKeyframe_ = true;
    std::optional<Clock::time_point> lastRequest_;
    std::optional<Clock::time_point> quietUntil_;
    std::optional<std::uint32_t> nextUdpNumber_;
    std::optional<std::int64_t> lastCaptureTime_;
    std::uint64_t requests_ = 0;
};

}  // namespace qv::device
