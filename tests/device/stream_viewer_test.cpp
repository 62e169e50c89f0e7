// The viewer's handling of what a host sends, against a scripted host end on
// a real loopback connection; frames are the ffmpeg program's.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "device/stream_viewer.h"
#include "protocol/byte_order.h"
#include "protocol/channel_cipher.h"
#include "protocol/frame_codec.h"
#include "protocol/frame_reader.h"
#include "protocol/message_type.h"
#include "support/loopback_socket.h"
#include "tests/device/sample_stream.h"

namespace qv::device {
namespace {

using namespace std::chrono_literals;

// Runs the viewer against a real TCP peer within one thread: the scripted host queues sealed
// messages in its socket, and the viewer handles them once the test calls runUntil or runFor.
// Tests construct the host first, build the viewer from its device connection, call start, queue
// the host's script, run, and then compare handler calls, stats and what the host received. Both
// ends share the two direction keys below, which differ so that a mix-up of directions cannot pass
// unnoticed. Where timing matters, a test supplies its own clock or a short interval instead of
// waiting.
const Bytes kDeviceToHost(32, 1);
const Bytes kHostToDevice(32, 2);

// Binding picks the port and hands it back through the reference. A backlog of 1 is enough for the
// one connection made to it, and the caller must close the returned descriptor.
int listenOnLoopback(std::uint16_t& port) {
    const int fd = test::bindLoopback(SOCK_STREAM, port);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::listen(fd, 1), 0);
    return fd;
}

// The host's end of an established connection, scripted by the test. What it
// sends waits in the socket until the viewer runs.
class ScriptedHost {
public:
    // The device connects before the host accepts, on the same thread. That works because the
    // kernel completes the connection from the listener's backlog; listening must therefore come
    // before open. The keys mirror each other: what the host seals with kHostToDevice the device
    // opens, and the reverse.
    ScriptedHost() : send_(kHostToDevice), receive_(kDeviceToHost), reader_(kEstablishedFrameMax) {
        std::uint16_t port = 0;
        const int listener = listenOnLoopback(port);
        device.emplace(DeviceConnection::open("127.0.0.1", port, 2s));
        fd_ = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        device->setKeys(kDeviceToHost, kHostToDevice);
    }
    // Closes the host's end alone; the device's end belongs to the member below and goes after
    // this body. A viewer declared after the host is destroyed before either.
    ~ScriptedHost() { ::close(fd_); }

    // The type byte goes in front of the payload inside the sealed part, and the length framing
    // goes outside it, so received() undoes the steps in reverse order. The socket blocks and the
    // viewer shares this thread, so a script queued before a run must fit in the socket buffers.
    void send(std::uint8_t type, ByteSpan payload = {}) {
        const Bytes frame = encodeFrame(send_.seal(concat({Bytes{type}, payload})));
        // MSG_NOSIGNAL turns a write to a closed peer into a failed assertion instead of a SIGPIPE
        // that ends the test program. The assertion returns from send() and does not stop the
        // calling test.
        ASSERT_EQ(::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    }
    void sendJson(std::uint8_t type, const Json& json) { send(type, asBytes(writeJson(json))); }
    // Shutdown gives the device its end of stream but keeps the descriptor valid, so the
    // destructor still closes it exactly once.
    void close() { ::shutdown(fd_, SHUT_RDWR); }

    // Every message the device sent so far: type and payload.
    std::vector<std::pair<std::uint8_t, Bytes>> received() {
        // First drains the socket until 50 ms pass in silence, then cuts the bytes into frames.
        // The reader keeps an incomplete frame for the next call.
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, 50) == 1) {
            Bytes chunk(65536);
            const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
            // A closed connection stays readable and yields 0 bytes, so without this break the
            // poll loop would not end.
            if (n <= 0)
                break;
            chunk.resize(std::size_t(n));
            reader_.append(SharedBytes(std::move(chunk)));
        }
        while (std::optional<SharedBytes> frame = reader_.next()) {
            // Reading plain[0] relies on the rule that a message holds at least its type byte.
            const Bytes plain = receive_.open(frame->span());
            messages_.emplace_back(plain[0], Bytes(plain.begin() + 1, plain.end()));
        }
        // A copy of the whole history, not just the news since the last call: asking twice returns
        // the earlier messages again.
        return messages_;
    }

    // Optional because the port to connect to is known only in the constructor's body.
    std::optional<DeviceConnection> device;

private:
    int fd_ = -1;
    ChannelCipher send_;
    ChannelCipher receive_;
    FrameReader reader_;
    std::vector<std::pair<std::uint8_t, Bytes>> messages_;
};

// A frame as the host's capture delivers it.
Bytes videoPacket(ByteSpan annexB, bool keyframe, std::int64_t captureTime) {
    // One leading byte that differs for keyframes, then two 64-bit times 2000 µs apart, then the
    // frame itself: 1 + 8 + 8 = 17 bytes ahead of the Annex B data.
    Bytes packet{std::uint8_t(keyframe ? 3 : 2)};
    appendLittleEndian64(packet, captureTime);
    appendLittleEndian64(packet, captureTime + 2000);
    packet.insert(packet.end(), annexB.begin(), annexB.end());
    return packet;
}

// Wall-clock time since the epoch, not a steady clock, so that a capture time in a packet can be
// compared with the viewer's time of receipt.
std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const Json kReply{{"codec", "h264"}, {"width", 320}, {"height", 240}};

TEST(StreamViewer, AsksWithTheRequestAndDecodesFramesOverTcp) {
    test::TempDir dir;
    const test::SampleStream sample =
        test::encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    ScriptedHost host;
    StreamViewer::Options options;
    // The inner braces make an array of one string, as the expected request text further down
    // shows.
    options.request = Json{{"codecs", {"h264"}}, {"maxWidth", 320}};
    int pictures = 0;
    std::vector<Json> replies;
    StreamViewer::Handlers handlers;
    handlers.started = [&](const Json& reply) { replies.push_back(reply); };
    handlers.picture = [&](const DecodedPicture& p, MediaRoute route) {
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(route, MediaRoute::Tcp);
        ++pictures;
    };
    StreamViewer viewer(*host.device, options, handlers);
    viewer.start();
    // The request has to be on the wire after start() alone, before the viewer has run.
    ASSERT_FALSE(host.received().empty());
    EXPECT_EQ(host.received()[0].first, msg::kStreamStart);
    EXPECT_EQ(asText(host.received()[0].second), R"({"codecs":["h264"],"maxWidth":320})");

    host.sendJson(msg::kStreamStarted, kReply);
    // Captured 5 ms ago, with frame i stamped i µs later. The last of the 30 frames is thus 29 µs
    // younger than the first, which is why the latency checks below allow 30 µs.
    const std::int64_t captured = nowMicros() - 5000;
    for (std::size_t i = 0; i < sample.units.size(); ++i)
        host.send(msg::kVideoPacket,
                  videoPacket(sample.units[i], sample.keyframes[i], captured + std::int64_t(i)));
    EXPECT_EQ(viewer.runUntil([&] { return pictures == 30; }, 5s), StreamViewer::Outcome::Done);
    EXPECT_EQ(replies, std::vector<Json>{kReply});
    EXPECT_EQ(viewer.codec(), VideoCodec::H264);
    const ViewerStats stats = viewer.stats();
    EXPECT_EQ(stats.framesTcp, 30u);
    EXPECT_EQ(stats.decoded, 30u);
    EXPECT_EQ(stats.decodeErrors, 0u);
    // Holds only if the units ffprobe reported cover the file without gap or overlap. The sum
    // leaves no room for sealing or framing bytes.
    EXPECT_EQ(stats.bytesTcp, sample.bytes.size() + 30 * VideoPacket::kHeaderSize);
    const LatencySamples latencies = viewer.takeLatencies();
    ASSERT_EQ(latencies.decoded.size(), 30u);
    EXPECT_GE(median(latencies.received), 5000 - 30);
    EXPECT_GE(median(latencies.decoded), median(latencies.received) - 30);
    // Taking the samples empties the viewer's store, so a second take finds nothing.
    EXPECT_TRUE(viewer.takeLatencies().received.empty());
}

// A still picture is encoded again with the time it was captured: those
// frames are pictures, but their age is no delay, so no latency sample.
TEST(StreamViewer, RefinementsOfAStillPictureAreNoLatencySamples) {
    test::TempDir dir;
    const test::SampleStream sample =
        test::encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    ScriptedHost host;
    int pictures = 0;
    StreamViewer::Handlers handlers;
    handlers.picture = [&](const DecodedPicture&, MediaRoute) { ++pictures; };
    StreamViewer viewer(*host.device, StreamViewer::Options{}, handlers);
    viewer.start();
    host.sendJson(msg::kStreamStarted, kReply);
    const std::int64_t captured = nowMicros() - 5000;
    for (std::size_t i = 0; i < sample.units.size(); ++i) {
        // Frames 0 to 9 get ten different times, and frames 10 to 29 repeat the time of frame 9.
        // So 30 pictures must leave 10 samples in both lists.
        const std::int64_t time = captured + std::int64_t(std::min<std::size_t>(i, 9));
        host.send(msg::kVideoPacket, videoPacket(sample.units[i], sample.keyframes[i], time));
    }
    EXPECT_EQ(viewer.runUntil([&] { return pictures == 30; }, 5s), StreamViewer::Outcome::Done);
    const LatencySamples latencies = viewer.takeLatencies();
    EXPECT_EQ(latencies.received.size(), 10u);
    EXPECT_EQ(latencies.decoded.size(), 10u);
}

TEST(StreamViewer, MissingKeyframeIsAskedForOnceASecondUntilItComes) {
    test::TempDir dir;
    const test::SampleStream sample =
        test::encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    ScriptedHost host;
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(5));
    StreamViewer::Options options;
    // The viewer reads the test's own variable by reference, so its request timer moves only when
    // the test adds to `now`. The limits given to runFor and runUntil still pass in real time.
    options.now = [&] { return now; };
    int pictures = 0;
    StreamViewer::Handlers handlers;
    handlers.picture = [&](const DecodedPicture&, MediaRoute) { ++pictures; };
    StreamViewer viewer(*host.device, options, handlers);
    viewer.start();
    host.sendJson(msg::kStreamStarted, kReply);
    // A stream joined in the middle: delta frames only.
    for (std::size_t i = 1; i < 5; ++i)
        host.send(msg::kVideoPacket, videoPacket(sample.units[i], false, std::int64_t(i)));
    auto requests = [&] {
        int n = 0;
        // Counts over the host's full history, so the results are running totals.
        for (const auto& [type, payload] : host.received())
            n += type == msg::kKeyframeRequest;
        return n;
    };
    auto skipped = [&] { return viewer.stats().awaitingKeyframe; };
    viewer.runUntil([&] { return skipped() == 4; }, 2s);
    EXPECT_EQ(requests(), 0);  // the host sends one to a joining viewer anyway
    now += 1s;
    viewer.runUntil([&] { return viewer.stats().keyframeRequests == 1; }, 2s);
    // Half a second after the first request no second one is due; the next half second completes
    // the interval.
    now += 500ms;
    viewer.runFor(100ms);
    now += 500ms;
    viewer.runUntil([&] { return viewer.stats().keyframeRequests == 2; }, 2s);
    EXPECT_EQ(requests(), 2);

    host.send(msg::kVideoPacket, videoPacket(sample.units[0], true, 10));
    host.send(msg::kVideoPacket, videoPacket(sample.units[1], false, 11));
    viewer.runUntil([&] { return pictures == 2; }, 2s);
    // Five more seconds on the viewer's clock would make further requests due if it were still
    // waiting. The total stays at 2 because the keyframe has ended the wait.
    now += 5s;
    viewer.runFor(100ms);
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(requests(), 2);
    // The four skipped delta frames count as awaiting a keyframe, not as decoder failures.
    EXPECT_EQ(viewer.stats().decodeErrors, 0u);
}

TEST(StreamViewer, ReportsCursorLockDisplaysAndRefusals) {
    ScriptedHost host;
    std::vector<std::string> seen;
    StreamViewer::Handlers handlers;
    handlers.started = [&](const Json& reply) { seen.push_back("started " + reply.dump()); };
    handlers.cursorImage = [&](const CursorImage& c) {
        seen.push_back("cursor " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                       " hotspot " + std::to_string(c.hotspotX) + "," + std::to_string(c.hotspotY) +
                       " alpha " + std::to_string(c.rgba[7]));
    };
    handlers.cursorPosition = [&](int x, int y) {
        seen.push_back("at " + std::to_string(x) + "," + std::to_string(y));
    };
    handlers.lockState = [&](bool locked) { seen.push_back(locked ? "locked" : "unlocked"); };
    handlers.displayList = [&](const Json& list) { seen.push_back("displays " + list.dump()); };
    handlers.other = [&](const ControlMessage& m) {
        seen.push_back("other " + std::to_string(m.type));
    };
    StreamViewer viewer(*host.device, StreamViewer::Options{}, handlers);
    viewer.start();

    // A refusal arrives as an ordinary reply: the started handler still runs, and the viewer is
    // left without a codec.
    host.sendJson(msg::kStreamStarted, Json{{"error", "capture failed"}});
    // Four little-endian 16-bit values come first: width 2, height 1, hotspot 1,0. Then 2 × 1 × 4
    // = 8 bytes of pixels follow, so rgba[7] is the second pixel's alpha, 255.
    host.send(msg::kCursorImage, Bytes{2, 0, 1, 0, 1, 0, 0, 0, 9, 9, 9, 0, 8, 8, 8, 255});
    host.send(msg::kCursorImage, Bytes{2, 0, 1, 0, 1, 0, 0, 0, 9, 9, 9});  // pixels missing
    // Little-endian pairs: 0x0110 is 272 and 0x0020 is 32.
    host.send(msg::kCursorPosition, Bytes{0x10, 0x01, 0x20, 0x00});
    host.send(msg::kLockState, Bytes{1});
    host.sendJson(msg::kDisplayList,
                  Json{{"displays",
                        {{{"id", 1}, {"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}},
                         {{"id", 2}, {"x", 1920}, {"y", 0}, {"width", 1280}, {"height", 1024}}}},
                       {"active", 1}});
    host.send(msg::kLockState, Bytes{0});
    // A bad reply is counted and dropped; the earlier reply stays in startReply().
    host.send(msg::kStreamStarted, asBytes("not json"));
    host.send(msg::kUdpOffer, asBytes(R"({"port":1})"));
    // A type the viewer does not handle itself goes to the `other` handler, and the run goes on.
    host.send(msg::kPong);
    // Everything queued before this message must be handled before the run ends.
    host.send(msg::kHostDisconnect);
    EXPECT_EQ(viewer.runFor(5s), StreamViewer::Outcome::Ended);
    EXPECT_EQ(viewer.endReason(), "the host ended the connection");

    const std::vector<std::string> expected = {
        R"(started {"error":"capture failed"})",
        "cursor 2x1 hotspot 1,0 alpha 255",
        "at 272,32",
        "locked",
        R"(displays {"displays":[{"id":1,"x":0,"y":0,"width":1920,"height":1080},)"
        R"({"id":2,"x":1920,"y":0,"width":1280,"height":1024}],"active":1})",
        "unlocked",
        "other 7",
    };
    EXPECT_EQ(seen, expected);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(viewer.startReply(), (Json{{"error", "capture failed"}}));
    EXPECT_FALSE(viewer.codec());
    EXPECT_EQ(viewer.stats().malformed, 3u);  // the short cursor, the bad reply, the bad offer
    EXPECT_EQ(viewer.udpState(), UdpState::None);
}

TEST(StreamViewer, UnansweredHelloLeavesFramesOnTcpAndAClosedHostEndsTheRun) {
    // A UDP port where nobody answers.
    std::uint16_t quietPort = 0;
    // The socket is bound but not read until the viewer has given up, so the hellos wait in its
    // queue to be counted.
    const int quiet = test::bindLoopback(SOCK_DGRAM, quietPort);
    ASSERT_GE(quiet, 0);

    ScriptedHost host;
    StreamViewer::Options options;
    options.helloInterval = 10ms;
    std::vector<UdpState> states;
    StreamViewer::Handlers handlers;
    handlers.udp = [&](UdpState state) { states.push_back(state); };
    StreamViewer viewer(*host.device, options, handlers);
    viewer.start();
    // Key and token must have their full length, or the offer would be counted as malformed and no
    // hello sent.
    host.sendJson(msg::kUdpOffer, Json{{"port", quietPort},
                                       {"key", "QkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkI="},
                                       {"token", "AQIDBAUGBwgJCgsMDQ4PEA=="}});
    EXPECT_EQ(viewer.runUntil([&] { return viewer.udpState() == UdpState::Failed; }, 5s),
              StreamViewer::Outcome::Done);
    EXPECT_EQ(states, (std::vector<UdpState>{UdpState::Hello, UdpState::Failed}));
    int hellos = 0;
    pollfd p{quiet, POLLIN, 0};
    Bytes datagram(2048);
    while (::poll(&p, 1, 50) == 1 && ::recv(quiet, datagram.data(), datagram.size(), 0) > 0)
        ++hellos;
    // Only the interval was shortened; the number of attempts is the default.
    EXPECT_EQ(hellos, options.helloAttempts);
    // Without a ready message the host has no word from the device that UDP works.
    for (const auto& [type, payload] : host.received())
        EXPECT_NE(type, msg::kUdpReady);
    ::close(quiet);

    host.close();
    // A connection that simply closes ends the run like the host's disconnect message does, but
    // with a different reason text.
    EXPECT_EQ(viewer.runFor(5s), StreamViewer::Outcome::Ended);
    EXPECT_EQ(viewer.endReason(), "the host closed the connection");
}

}  // namespace
}  // namespace qv::device
