/*
 * Runs the receiving end of a picture stream on one thread: a poll loop reads the control
 * connection and, once an offer has been answered, a UDP receiver too. Frames from either route
 * meet in one function, which parses them, asks the frame gate whether they may be decoded, and
 * hands the rest to the decoder. A tick in each pass of the loop does the timed work: hello
 * repeats, the ready message, keepalives and keyframe requests. Handlers run inside that loop, so
 * a slow one delays the timed work. The first end reason recorded stops the current run and every
 * later one.
 */
#include "device/stream_viewer.h"

#include <poll.h>

#include <algorithm>

#include "protocol/byte_order.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv::device {

namespace {

// How long the loop sleeps at most, so that keepalives, hello repeats and
// keyframe requests leave on time while nothing arrives.
constexpr StreamViewer::Millis kTick{20};
// Samples kept between two takes; a caller that never takes them still has
// bounded memory.
constexpr std::size_t kMaxSamples = 100000;

// Once the list is full, new values are dropped and the earliest ones stay.
void addSample(std::vector<std::int64_t>& samples, std::int64_t value) {
    if (samples.size() < kMaxSamples)
        samples.push_back(value);
}

// Uses the system clock, not the steady one, because the result is compared with capture times
// stamped by the host.
std::int64_t systemMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The payload is an 8-byte header of four little-endian 16-bit values, then 4 bytes per pixel. A
// 32 by 32 cursor must therefore be exactly 8 + 4096 = 4104 bytes. A zero width or height passes
// with a bare header and gives an empty pixel view.
std::optional<CursorImage> CursorImage::parse(ByteSpan payload) {
    if (payload.size() < 8)
        return std::nullopt;
    CursorImage image;
    image.width = readLittleEndian16(payload.data());
    image.height = readLittleEndian16(payload.data() + 2);
    image.hotspotX = readLittleEndian16(payload.data() + 4);
    image.hotspotY = readLittleEndian16(payload.data() + 6);
    // Widened before multiplying: 65535 * 65535 does not fit in a 32-bit int.
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
    if (payload.size() != 8 + 4 * pixels)
        return std::nullopt;
    // A view into the payload, not a copy, so a handler that keeps the image must copy the pixels.
    image.rgba = payload.subspan(8);
    return image;
}

// Takes its own copy because nth_element reorders the values. For {10, 40, 20, 30} the middle
// index is 2, which receives 30; the largest value before it is 20, so the result is 25.
double median(std::vector<std::int64_t> values) {
    if (values.empty())
        return 0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
    const double upper = double(values[middle]);
    if (values.size() % 2 == 1)
        return upper;
    const double lower =
        double(*std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle)));
    return (lower + upper) / 2;
}

StreamViewer::StreamViewer(DeviceConnection& connection, Options options, Handlers handlers)
    : connection_(connection), options_(std::move(options)), handlers_(std::move(handlers)) {
    // The clocks are called without a check elsewhere, and calling an empty std::function throws,
    // so missing ones are filled in here.
    if (!options_.now)
        options_.now = [] { return Clock::now(); };
    if (!options_.wallMicros)
        options_.wallMicros = systemMicros;
}

// Sends nothing to the host; a caller that wants the stream ended there calls stop() first.
StreamViewer::~StreamViewer() = default;

void StreamViewer::start() {
    gate_.restart(options_.now());
    connection_.sendMessage(msg::kStreamStart, asBytes(writeJson(options_.request)));
}

void StreamViewer::stop() {
    connection_.sendMessage(msg::kStreamStop);
    // A held offer has to go as well, or a later tick() would answer it and open a UDP path after
    // the stop.
    deferredOffer_.reset();
    retireReceiver();
    setUdpState(UdpState::None);
}

std::optional<VideoCodec> StreamViewer::codec() const {
    if (!decoder_)
        return std::nullopt;
    return decoder_->codec();
}

// An empty `done` means running until the time is up or the connection ends. The condition is
// tested before the deadline, so even a zero timeout handles what is already buffered and gives
// `done` one chance.
StreamViewer::Outcome StreamViewer::runUntil(const std::function<bool()>& done, Millis timeout) {
    // How long the caller waits is real time; only the pacing follows the
    // injected clock.
    const Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
        // The reason is never cleared, so once the connection has ended, later runs return here at
        // once.
        if (!endReason_.empty())
            return Outcome::Ended;
        // Messages read before a pause are still waiting in the reader.
        if (options_.readTcp && !handleBufferedMessages())
            return Outcome::Ended;
        tick();
        if (done && done())
            return Outcome::Done;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return Outcome::TimedOut;

        // The set is rebuilt in each pass because the receiver can appear or go away and readTcp
        // can change between passes. An index of -1 marks a socket that is not polled; with
        // neither socket, poll() is just a sleep.
        pollfd fds[2];
        nfds_t count = 0;
        int tcpIndex = -1;
        int udpIndex = -1;
        if (options_.readTcp) {
            tcpIndex = int(count);
            fds[count++] = pollfd{connection_.descriptor(), POLLIN, 0};
        }
        if (receiver_) {
            udpIndex = int(count);
            fds[count++] = pollfd{receiver_->descriptor(), POLLIN, 0};
        }
        const auto left = std::chrono::duration_cast<Millis>(deadline - now);
        // With 300 ms left this waits 20 ms, so tick() stays on time. With 0.4 ms left the cast
        // gives 0, and the lower bound of 1 ms keeps the loop from spinning until the deadline.
        const int wait = int(std::clamp(left, Millis(1), kTick).count());
        // A timeout and an interrupted call are treated alike: the next pass runs tick() and
        // checks the deadline again.
        if (::poll(fds, count, wait) <= 0)
            continue;
        // TCP first: a frame that left the host over TCP before the switch to
        // UDP must reach the decoder before the UDP frames that follow it.
        if (tcpIndex >= 0 && fds[tcpIndex].revents != 0 && !connection_.readAvailable()) {
            end("the host closed the connection");
            continue;
        }
        if (udpIndex >= 0 && fds[udpIndex].revents != 0) {
            if (options_.readTcp && !handleBufferedMessages())
                continue;
            receiveUdp();
        }
    }
}

bool StreamViewer::handleBufferedMessages() {
    try {
        while (std::optional<ControlMessage> message = connection_.nextBufferedMessage()) {
            handleMessage(*message);
            // A message can end the connection; those queued behind it are then left unhandled.
            if (!endReason_.empty())
                return false;
        }
    } catch (const ProtocolError& e) {
        end(std::string("the host's messages are unreadable (") + e.what() + ")");
        return false;
    }
    return true;
}

// For messages sent from within the loop: a failed send becomes the end reason. start() and stop()
// use the connection directly, so their exceptions reach the caller.
void StreamViewer::send(std::uint8_t type) {
    try {
        connection_.sendMessage(type);
    } catch (const std::runtime_error& e) {
        end(std::string("cannot reach the host (") + e.what() + ")");
    }
}

// The first reason wins, so a follow-up failure does not hide the original cause.
void StreamViewer::end(std::string reason) {
    if (endReason_.empty())
        endReason_ = std::move(reason);
}

void StreamViewer::tick() {
    const Clock::time_point now = options_.now();
    // The offer is taken out before it is answered, so it is answered once. While acceptUdp is
    // false it stays held.
    if (deferredOffer_ && !options_.deferUdp && options_.acceptUdp)
        answerOffer(*std::exchange(deferredOffer_, std::nullopt));
    if (receiver_ && udpState_ == UdpState::Hello) {
        if (receiver_->acknowledged()) {
            // The host heard our hello and we heard it: frames may come by UDP.
            send(msg::kUdpReady);
            lastKeepalive_ = now;
            setUdpState(UdpState::Ready);
        } else if (now - lastHello_ >= options_.helloInterval) {
            // The hello from answerOffer() counts as the first. With the defaults, hellos leave at
            // 0, 500, ... 2500 ms, and at 3000 ms the count of 6 is reached and the path is given
            // up.
            if (helloesSent_ >= options_.helloAttempts) {
                retireReceiver();
                setUdpState(UdpState::Failed);
            } else {
                receiver_->sendHello();
                ++helloesSent_;
                lastHello_ = now;
            }
        }
    }
    // lastKeepalive_ was set when the path became ready, so the first keepalive follows one full
    // interval later.
    if (receiver_ && udpState_ == UdpState::Ready && options_.keepalives &&
        now - lastKeepalive_ >= options_.keepaliveInterval) {
        receiver_->sendKeepalive();
        lastKeepalive_ = now;
    }
    if (gate_.requestDue(now)) {
        send(msg::kKeyframeRequest);
        ++stats_.keyframeRequests;
    }
}

// Reports changes only: a new offer that arrives while a hello is still unanswered keeps the state
// at Hello and calls no handler.
void StreamViewer::setUdpState(UdpState state) {
    if (udpState_ == state)
        return;
    udpState_ = state;
    if (handlers_.udp)
        handlers_.udp(state);
}

// Saves the receiver's counters before destroying it, because stats() adds the retired totals to
// those of the live receiver. It leaves udpState_ alone; each caller sets the state that fits.
void StreamViewer::retireReceiver() {
    if (!receiver_)
        return;
    const FrameAssemblerStats& a = receiver_->assembly();
    retiredAssembly_.lost += a.lost;
    retiredAssembly_.recovered += a.recovered;
    retiredAssembly_.dropped += a.dropped;
    retiredBytesUdp_ += receiver_->counters().bytes;
    retiredDropped_ += receiver_->counters().droppedOnPurpose;
    receiver_.reset();
}

void StreamViewer::handleMessage(const ControlMessage& message) {
    const ByteSpan payload = message.payload.span();
    switch (message.type) {
        case msg::kStreamStarted:
            handleStartReply(payload);
            break;
        case msg::kVideoPacket:
            handleFrame(payload, MediaRoute::Tcp, std::nullopt);
            break;
        case msg::kUdpOffer:
            handleOffer(payload);
            break;
        case msg::kCursorImage:
            if (std::optional<CursorImage> image = CursorImage::parse(payload)) {
                if (handlers_.cursorImage)
                    handlers_.cursorImage(*image);
            } else {
                ++stats_.malformed;
            }
            break;
        case msg::kCursorPosition:
            if (payload.size() < 4) {
                ++stats_.malformed;
            } else if (handlers_.cursorPosition) {
                handlers_.cursorPosition(readLittleEndian16(payload.data()),
                                         readLittleEndian16(payload.data() + 2));
            }
            break;
        case msg::kLockState:
            if (payload.empty()) {
                ++stats_.malformed;
            } else if (handlers_.lockState) {
                // Only the value 1 means locked; any other first byte is reported as unlocked.
                handlers_.lockState(payload[0] == 1);
            }
            break;
        case msg::kDisplayList:
            if (std::optional<Json> list = parseJsonObject(payload)) {
                if (handlers_.displayList)
                    handlers_.displayList(*list);
            } else {
                ++stats_.malformed;
            }
            break;
        case msg::kHostDisconnect:
            end("the host ended the connection");
            break;
        default:
            if (handlers_.other)
                handlers_.other(message);
    }
}

void StreamViewer::handleStartReply(ByteSpan payload) {
    std::optional<Json> reply = parseJsonObject(payload);
    if (!reply) {
        ++stats_.malformed;
        return;
    }
    ++stats_.startReplies;
    startReply_ = *reply;
    const auto codecName = reply->find("codec");
    // A reply without a codec name keeps the current decoder and is still passed to the handler.
    if (codecName != reply->end() && codecName->is_string()) {
        const std::optional<VideoCodec> codec = videoCodecNamed(codecName->get<std::string>());
        if (!codec) {
            ++stats_.malformed;
        } else if (!decoder_ || decoder_->codec() != *codec) {
            // Frames still on their way in the old codec cannot be decoded by
            // the new decoder; the new capture opens with a keyframe.
            try {
                decoder_ = std::make_unique<VideoDecoder>(*codec);
            } catch (const std::runtime_error& e) {
                // The failed construction left the old decoder in place; it is dropped because it
                // is for another codec.
                decoder_.reset();
                end(e.what());
            }
            gate_.restart(options_.now());
        }
    }
    if (handlers_.started)
        handlers_.started(*reply);
}

void StreamViewer::handleOffer(ByteSpan payload) {
    // Checked before parsing, so an ignored offer is never counted as malformed.
    if (!options_.acceptUdp)
        return;
    const std::optional<UdpOffer> offer = UdpOffer::parse(payload);
    if (!offer) {
        ++stats_.malformed;
        return;
    }
    // Only the latest offer is held; a newer one overwrites it.
    if (options_.deferUdp)
        deferredOffer_ = *offer;
    else
        answerOffer(*offer);
}

void StreamViewer::answerOffer(const UdpOffer& offer) {
    // A new offer replaces the path before it: the host made a new key and
    // numbers its frames from 0 again.
    retireReceiver();
    try {
        receiver_ =
            std::make_unique<MediaReceiver>(offer, SocketAddress::peerOf(connection_.descriptor()));
    } catch (const std::runtime_error&) {
        // Not an end reason: the run goes on and frames can still come over TCP.
        setUdpState(UdpState::Failed);
        return;
    }
    gate_.newUdpPath();
    receiver_->loss() = options_.loss;
    receiver_->sendHello();
    helloesSent_ = 1;
    lastHello_ = options_.now();
    setUdpState(UdpState::Hello);
}

void StreamViewer::receiveUdp() {
    // Copied again before each read so that a loss setting changed through options() also affects
    // a path already open.
    receiver_->loss() = options_.loss;
    receiver_->receive(
        [this](AssembledFrame frame) { handleFrame(frame.data, MediaRoute::Udp, frame.number); });
    // Confirms the path to the host as soon as the acknowledgement has been read.
    if (udpState_ == UdpState::Hello && receiver_->acknowledged())
        tick();
}

void StreamViewer::handleFrame(ByteSpan bytes, MediaRoute route,
                               std::optional<std::uint32_t> udpNumber) {
    // Taken before parsing so that the parsing time does not count as transport delay.
    const std::int64_t receivedAt = options_.wallMicros();
    const std::optional<VideoPacket> packet = VideoPacket::parse(bytes);
    if (!packet) {
        ++stats_.malformed;
        return;
    }
    // Only TCP bytes are added here; UDP bytes come from the receiver's own counters in stats().
    if (route == MediaRoute::Tcp) {
        ++stats_.framesTcp;
        stats_.bytesTcp += bytes.size();
    } else {
        ++stats_.framesUdp;
    }
    // A still picture is encoded again (to refine it) with the time it was
    // captured: such a frame's age is not a delay, so it is not a sample.
    const bool repeat = lastCaptureTime_ == packet->captureTime;
    lastCaptureTime_ = packet->captureTime;
    if (!repeat)
        addSample(latencies_.received, receivedAt - packet->captureTime);

    // Without a decoder the gate is not asked, and the frame counts as waiting for a keyframe.
    FrameGate::Verdict verdict = FrameGate::Verdict::AwaitingKeyframe;
    if (decoder_)
        verdict = gate_.admit({route, udpNumber, packet->captureTime, packet->keyframe()});
    // Called before the verdict is acted on, so the handler also sees frames that are not decoded.
    if (handlers_.frame)
        handlers_.frame(ReceivedFrame{route, udpNumber, *packet, verdict, receivedAt});
    if (verdict == FrameGate::Verdict::Late) {
        ++stats_.late;
        return;
    }
    if (verdict == FrameGate::Verdict::AwaitingKeyframe) {
        ++stats_.awaitingKeyframe;
        return;
    }
    const bool ok =
        decoder_->decode(packet->annexB, packet->captureTime, [&](const DecodedPicture& picture) {
            ++stats_.decoded;
            if (!repeat)
                addSample(latencies_.decoded, options_.wallMicros() - picture.captureTime);
            if (handlers_.picture)
                handlers_.picture(picture, route);
        });
    if (!ok) {
        ++stats_.decodeErrors;
        // Later delta frames may build on the one that failed, so the gate has to know it is
        // missing; tick() asks the gate when a keyframe request is due.
        gate_.missed();
    }
}

// Adds the live receiver's counters to a copy and leaves the members untouched, so repeated calls
// do not count anything twice. With 3 pieces lost on ended paths and 2 on the current one, it
// reports 5.
ViewerStats StreamViewer::stats() const {
    ViewerStats out = stats_;
    FrameAssemblerStats assembly = retiredAssembly_;
    out.bytesUdp = retiredBytesUdp_;
    out.piecesDroppedOnPurpose = retiredDropped_;
    if (receiver_) {
        assembly.lost += receiver_->assembly().lost;
        assembly.recovered += receiver_->assembly().recovered;
        assembly.dropped += receiver_->assembly().dropped;
        out.bytesUdp += receiver_->counters().bytes;
        out.piecesDroppedOnPurpose += receiver_->counters().droppedOnPurpose;
    }
    out.piecesLost = assembly.lost;
    out.piecesRecovered = assembly.recovered;
    out.framesIncomplete = assembly.dropped;
    out.keyframeRequests = stats_.keyframeRequests;
    return out;
}

// Leaves empty lists behind, which also makes room again under the sample limit.
LatencySamples StreamViewer::takeLatencies() {
    return std::exchange(latencies_, LatencySamples{});
}

}  // namespace qv::device
