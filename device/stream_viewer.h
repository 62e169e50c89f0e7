#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/device_connection.h"
#include "device/frame_gate.h"
#include "device/media_receiver.h"
#include "device/video_decoder.h"
#include "device/video_packet.h"
#include "protocol/json_util.h"

namespace qv::device {

// The cursor shape as the host sends it: RGBA pixels, rows top to bottom, in
// pixels of the encoded picture.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    ByteSpan rgba;  // valid during the call that hands it over

    // Nothing unless the payload holds the header and exactly its pixels.
    static std::optional<CursorImage> parse(ByteSpan payload);
};

// A frame as it arrived, before the decoder sees it.
struct ReceivedFrame {
    MediaRoute route = MediaRoute::Tcp;
    std::optional<std::uint32_t> udpNumber;
    VideoPacket packet;  // views valid during the call
    FrameGate::Verdict verdict = FrameGate::Verdict::Decode;
    std::int64_t receivedAt = 0;  // device wall clock, microseconds
};

enum class UdpState : std::uint8_t {
    None,    // no offer (yet), or declined
    Hello,   // hello sent, waiting for the acknowledgement
    Ready,   // acknowledged and confirmed to the host; keepalives run
    Failed,  // no acknowledgement came: frames stay on TCP
};

struct ViewerStats {
    std::uint64_t startReplies = 0;
    std::uint64_t framesTcp = 0;
    std::uint64_t framesUdp = 0;
    std::uint64_t bytesTcp = 0;  // video payloads
    std::uint64_t bytesUdp = 0;  // sealed datagrams
    std::uint64_t decoded = 0;   // pictures out of the decoder
    std::uint64_t decodeErrors = 0;
    std::uint64_t awaitingKeyframe = 0;  // delta frames passed over while a keyframe was wanted
    std::uint64_t late = 0;              // frames that came after a newer one
    std::uint64_t keyframeRequests = 0;
    std::uint64_t malformed = 0;  // messages whose payload could not be read
    std::uint64_t piecesLost = 0;
    std::uint64_t piecesRecovered = 0;
    std::uint64_t framesIncomplete = 0;  // UDP frames given up
    std::uint64_t piecesDroppedOnPurpose = 0;
};

// Latencies from the host's capture time to this device's wall clock, in
// microseconds; meaningful when both clocks agree (the same machine, or
// clocks kept in step).
struct LatencySamples {
    std::vector<std::int64_t> received;  // frame complete at the device
    std::vector<std::int64_t> decoded;   // picture out of the decoder
};

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<std::int64_t> values);

// Watches the host's picture stream on an established connection (after the
// information exchange): asks for the stream, takes frames over TCP and,
// once the host offers it and the hello is acknowledged, over UDP; decodes
// them and reports what it sees.
class StreamViewer {
public:
    using Clock = FrameGate::Clock;
    using Millis = std::chrono::milliseconds;

    struct Options {
        // The start request: codecs, maxWidth, maxHeight, fps, bitrate, display...
        Json request = Json::object();

        // Behaviours a test may change between runs.
        bool acceptUdp = true;   // false: ignore UDP offers, frames stay on TCP
        bool deferUdp = false;   // true: keep an offer unanswered until this turns false
        bool keepalives = true;  // false: stop the keepalives (the host falls back to TCP)
        bool readTcp = true;     // false: leave the connection unread so the host backs up
        PieceLoss loss;          // UDP pieces thrown away on purpose

        Millis helloInterval{500};
        int helloAttempts = 6;
        Millis keepaliveInterval{1000};

        // Clocks: steady time for pacing (hello repeats, keepalives, keyframe
        // requests), wall time (microseconds since the epoch) to compare with
        // the host's capture times. The time a run waits is always real time.
        std::function<Clock::time_point()> now;
        std::function<std::int64_t()> wallMicros;
    };

    struct Handlers {
        std::function<void(const Json&)> started;  // each start reply
        std::function<void(const ReceivedFrame&)> frame;
        std::function<void(const DecodedPicture&, MediaRoute)> picture;
        std::function<void(const CursorImage&)> cursorImage;
        std::function<void(int x, int y)> cursorPosition;
        std::function<void(bool locked)> lockState;
        std::function<void(const Json&)> displayList;
        std::function<void(UdpState)> udp;
        std::function<void(const ControlMessage&)> other;  // anything else the host sends
    };

    enum class Outcome : std::uint8_t {
        Done,      // the condition holds
        TimedOut,  // the time ran out first
        Ended,     // the connection ended (see endReason())
    };

    StreamViewer(DeviceConnection& connection, Options options, Handlers handlers = {});
    ~StreamViewer();

    // Sends the start request.
    void start();
    // Sends the stop; the UDP path ends with it.
    void stop();

    // Handles what arrives until `done` returns true (checked after every
    // event), the time runs out, or the connection ends.
    Outcome runUntil(const std::function<bool()>& done, Millis timeout);
    Outcome runFor(Millis duration) { return runUntil(nullptr, duration); }

    Options& options() { return options_; }
    const std::optional<Json>& startReply() const { return startReply_; }
    std::optional<VideoCodec> codec() const;
    UdpState udpState() const { return udpState_; }
    const std::string& endReason() const { return endReason_; }

    ViewerStats stats() const;
    // The samples since the last call.
    LatencySamples takeLatencies();

private:
    // False when the connection ended.
    bool handleBufferedMessages();
    void handleMessage(const ControlMessage& message);
    void handleStartReply(ByteSpan payload);
    void handleOffer(ByteSpan payload);
    void answerOffer(const UdpOffer& offer);
    void handleFrame(ByteSpan bytes, MediaRoute route, std::optional<std::uint32_t> udpNumber);
    void receiveUdp();
    void tick();
    void setUdpState(UdpState state);
    void retireReceiver();
    void send(std::uint8_t type);
    void end(std::string reason);

    DeviceConnection& connection_;
    Options options_;
    Handlers handlers_;

    std::optional<Json> startReply_;
    std::unique_ptr<VideoDecoder> decoder_;
    FrameGate gate_;
    std::unique_ptr<MediaReceiver> receiver_;
    std::optional<UdpOffer> deferredOffer_;
    UdpState udpState_ = UdpState::None;
    int helloesSent_ = 0;
    Clock::time_point lastHello_{};
    Clock::time_point lastKeepalive_{};
    std::string endReason_;

    ViewerStats stats_;
    FrameAssemblerStats retiredAssembly_;  // from UDP paths that ended
    std::uint64_t retiredBytesUdp_ = 0;
    std::uint64_t retiredDropped_ = 0;
    LatencySamples latencies_;
    std::optional<std::int64_t> lastCaptureTime_;  // of the last frame received
};

}  // namespace qv::device
