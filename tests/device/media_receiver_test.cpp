// The device's UDP end against a host end made of the host's own building
// blocks (its cipher side and packetizer) on a real loopback socket.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "device/media_receiver.h"
#include "protocol/base64.h"
#include "protocol/frame_packetizer.h"
#include "support/loopback_socket.h"

namespace qv::device {
namespace {

const Bytes kKey(32, 0x42);
const std::array<std::uint8_t, 16> kToken{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The host's side of the path: a bound loopback socket and the host's cipher.
class FakeHostPort {
public:
    FakeHostPort() : cipher(kKey, MediaSide::Host) {
        fd_ = test::bindLoopback(SOCK_DGRAM, port_);
        EXPECT_GE(fd_, 0);
    }
    ~FakeHostPort() { ::close(fd_); }

    std::uint16_t port() const { return port_; }
    UdpOffer offer() const {
        UdpOffer offer;
        offer.port = port_;
        offer.key = kKey;
        offer.token = kToken;
        return offer;
    }

    // The next datagram and the port it came from; empty when none comes.
    std::pair<Bytes, std::uint16_t> next() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 2000) != 1)
            return {};
        Bytes datagram(4096);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd_, datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        datagram.resize(n > 0 ? std::size_t(n) : 0);
        peer_ = from;
        return {datagram, ntohs(from.sin_port)};
    }

    // Seals and sends to the last sender.
    void reply(ByteSpan plaintext) { sendRaw(cipher.seal(plaintext)); }
    void sendRaw(ByteSpan datagram) {
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&peer_),
                 sizeof peer_);
    }

    MediaCipher cipher;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    sockaddr_in peer_{};
};

// Everything the receiver completes once the datagrams sent so far are in.
std::vector<AssembledFrame> receiveAll(MediaReceiver& receiver) {
    std::vector<AssembledFrame> frames;
    pollfd p{receiver.descriptor(), POLLIN, 0};
    while (::poll(&p, 1, 200) == 1)
        receiver.receive([&](AssembledFrame frame) { frames.push_back(std::move(frame)); });
    return frames;
}

Bytes patterned(std::size_t size, std::uint8_t seed) {
    Bytes frame(size);
    for (std::size_t i = 0; i < size; ++i)
        frame[i] = std::uint8_t(seed + i * 7 + i / 251);
    return frame;
}

TEST(UdpOffer, ParsesOnlyCompleteOffers) {
    const std::string key = base64Encode(kKey);
    const std::string token = base64Encode(kToken);
    const std::string shortKey = base64Encode(Bytes(31, 1));
    struct Case {
        std::string json;
        bool valid;
    };
    const Case cases[] = {
        {R"({"port":47801,"key":")" + key + R"(","token":")" + token + R"("})", true},
        {R"({"port":0,"key":")" + key + R"(","token":")" + token + R"("})", false},
        {R"({"port":65536,"key":")" + key + R"(","token":")" + token + R"("})", false},
        {R"({"port":"47801","key":")" + key + R"(","token":")" + token + R"("})", false},
        {R"({"port":47801.5,"key":")" + key + R"(","token":")" + token + R"("})", false},
        {R"({"port":47801,"key":")" + shortKey + R"(","token":")" + token + R"("})", false},
        {R"({"port":47801,"key":")" + key + R"(","token":")" + key + R"("})", false},
        {R"({"port":47801,"token":")" + token + R"("})", false},
        {R"({"port":47801,"key":"not base64!","token":")" + token + R"("})", false},
        {R"([47801])", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<UdpOffer> offer = UdpOffer::parse(asBytes(c.json));
        ASSERT_EQ(offer.has_value(), c.valid);
        if (offer) {
            EXPECT_EQ(offer->port, 47801);
            EXPECT_EQ(offer->key, kKey);
            EXPECT_EQ(offer->token, kToken);
        }
    }
}

TEST(MediaReceiver, HelloAndKeepaliveOpenOnTheHostFromOneSocket) {
    FakeHostPort host;
    MediaReceiver receiver(host.offer(), SocketAddress::numeric("127.0.0.1", 9));
    EXPECT_EQ(receiver.hostAddress().port(), host.port());

    receiver.sendHello();
    auto [hello, helloPort] = host.next();
    const std::optional<Bytes> helloPlain = host.cipher.open(hello);
    ASSERT_TRUE(helloPlain);
    EXPECT_TRUE(media::isHelloFor(*helloPlain, kToken));

    receiver.sendKeepalive();
    auto [keepalive, keepalivePort] = host.next();
    const std::optional<Bytes> keepalivePlain = host.cipher.open(keepalive);
    ASSERT_TRUE(keepalivePlain);
    EXPECT_EQ(*keepalivePlain, Bytes{media::kKeepalive});
    // The host records the hello's port and drops keepalives from any other.
    EXPECT_EQ(keepalivePort, helloPort);
}

TEST(MediaReceiver, OnlyTheHostsSealedAcknowledgementCounts) {
    FakeHostPort host;
    MediaReceiver receiver(host.offer(), SocketAddress::numeric("127.0.0.1", 9));
    receiver.sendHello();
    const Bytes hello = host.next().first;

    // Our own hello reflected back, a stranger's key, a replay, garbage: none
    // of them is an acknowledgement.
    host.sendRaw(hello);
    MediaCipher stranger(Bytes(32, 0x43), MediaSide::Host);
    host.sendRaw(stranger.seal(Bytes{media::kHelloAck}));
    const Bytes ack = host.cipher.seal(Bytes{media::kHelloAck});
    host.sendRaw(Bytes(40, 0));
    receiveAll(receiver);
    EXPECT_FALSE(receiver.acknowledged());
    EXPECT_EQ(receiver.counters().unopened, 3u);

    host.sendRaw(ack);
    receiveAll(receiver);
    EXPECT_TRUE(receiver.acknowledged());
    host.sendRaw(ack);  // the same datagram again
    receiveAll(receiver);
    EXPECT_EQ(receiver.counters().unopened, 4u);
    EXPECT_EQ(receiver.counters().datagrams, 1u);
}

// Frames of 20 pieces (groups of 8, 8 and 4) from the host's packetizer, with
// pieces thrown away on purpose before assembly.
TEST(MediaReceiver, PieceLossesAreRebuiltOrCostTheFrame) {
    struct Case {
        const char* name;
        PieceLoss loss;
        std::vector<std::uint32_t> completed;  // of frames 0, 1 and 2
        std::uint64_t dropped;
        std::uint64_t recovered;
    };
    const Case cases[] = {
        {"nothing dropped", {}, {0, 1, 2}, 0, 0},
        {"one piece of every group", {3, std::nullopt}, {0, 1, 2}, 9, 9},
        {"two pieces of frame 1", {std::nullopt, 1}, {0, 2}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHostPort host;
        MediaReceiver receiver(host.offer(), SocketAddress::numeric("127.0.0.1", 9));
        receiver.loss() = c.loss;
        receiver.sendHello();
        host.next();  // the host now knows where we are

        FramePacketizer packetizer;
        std::vector<Bytes> sent;
        std::vector<AssembledFrame> frames;
        for (std::uint8_t f = 0; f < 3; ++f) {
            sent.push_back(patterned(20 * 1100 - 300, f));
            packetizer.packetize(sent.back(), [&](ByteSpan header, ByteSpan data) {
                host.reply(concat({header, data}));
            });
            // One frame at a time, so the socket buffer never overflows.
            for (AssembledFrame& frame : receiveAll(receiver))
                frames.push_back(std::move(frame));
        }
        std::vector<std::uint32_t> numbers;
        for (const AssembledFrame& frame : frames) {
            numbers.push_back(frame.number);
            EXPECT_EQ(frame.data, sent[frame.number]) << "frame " << frame.number;
        }
        EXPECT_EQ(numbers, c.completed);
        EXPECT_EQ(receiver.counters().droppedOnPurpose, c.dropped);
        EXPECT_EQ(receiver.assembly().recovered, c.recovered);
    }
}

}  // namespace
}  // namespace qv::device
