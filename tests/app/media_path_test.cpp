#include "app/stream/media_path.h"

#include "app/native/host_core.h"
#include "app/stream/viewer_registry.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "app/scripted_core.h"
#include "protocol/base64.h"
#include "protocol/frame_assembler.h"
#include "protocol/message_type.h"
#include "support/fixed_key_host.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Script;

quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A viewer's UDP end: its own socket and the device side of the cipher.
struct DeviceUdp {
    DeviceUdp(ByteSpan key) : cipher(key, MediaSide::Device) {
        socket.bind(QHostAddress::LocalHost, 0);
    }
    void send(quint16 port, ByteSpan plaintext, QUdpSocket* from = nullptr) {
        const Bytes sealed = cipher.seal(plaintext);
        (from ? from : &socket)
            ->writeDatagram(reinterpret_cast<const char*>(sealed.data()), qint64(sealed.size()),
                            QHostAddress::LocalHost, port);
    }
    // The plaintexts that arrive within the time.
    std::vector<Bytes> receive(std::size_t count, std::chrono::milliseconds within = 2s) {
        std::vector<Bytes> got;
        test::runUntil(
            [&] {
                while (socket.hasPendingDatagrams()) {
                    const QByteArray data = socket.receiveDatagram().data();
                    if (auto plain =
                            cipher.open(asBytes({data.constData(), std::size_t(data.size())})))
                        got.push_back(*plain);
                }
                return got.size() >= count;
            },
            within);
        return got;
    }
    MediaCipher cipher;
    QUdpSocket socket;
};

// The media path on a port of the application's own (the scripted library
// declines to open one), with real viewers over TCP and UDP.
class MediaPathTest : public test::FixedKeyHostTest {
protected:
    void SetUp() override {
        FixedKeyHostTest::SetUp();
        ASSERT_TRUE(core.available());
        Script::reset();
        Script::setUdpOpen(0);
        media.open();
        ASSERT_TRUE(media.hasUdp());
    }
    // The host side of the device's connection, as a viewer.
    Viewer* viewerOf(const std::string& id) {
        for (const auto& c : server.connections()) {
            if (c->deviceId() == QString::fromStdString(id))
                return &viewers.join(*c);
        }
        return nullptr;
    }
    ControlMessage next(device::DeviceConnection& d) {
        return *test::onDevice([&] { return d.receiveMessage(3s); });
    }

    quint16 udpPort = freeUdpPort();
    HostCore core{test::kScripted};
    ViewerRegistry viewers;
    MediaPath media{&core.capture(), viewers, udpPort, clock};
};

TEST_F(MediaPathTest, HelloKeepaliveAndFramesOverUdpWhileTheViewerIsAlive) {
    auto device = connectDevice();
    Viewer* viewer = viewerOf("dev-1");
    media.offer(*viewer);
    media.offer(*viewer);  // offered once only
    const ControlMessage offer = next(device);
    ASSERT_EQ(offer.type, msg::kUdpOffer);
    const Json json = *parseJson(offer.payload.span());
    EXPECT_EQ(json["port"], udpPort);
    const Bytes key = *base64Decode(json["key"].get<std::string>());
    Bytes token = *base64Decode(json["token"].get<std::string>());
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(token.size(), 16u);

    DeviceUdp udp(key);
    Bytes hello{media::kHello};
    hello.insert(hello.end(), token.begin(), token.end());
    Bytes wrong = hello;
    wrong[16] ^= 1;
    udp.send(udpPort, wrong);
    EXPECT_TRUE(udp.receive(1, 300ms).empty()) << "a wrong token gets no answer";
    udp.send(udpPort, hello);
    EXPECT_EQ(udp.receive(1), std::vector<Bytes>{Bytes{media::kHelloAck}});

    EXPECT_FALSE(media.udpAlive(*viewer)) << "not before the device confirms";
    media.confirm(*viewer);
    EXPECT_TRUE(media.udpAlive(*viewer));
    EXPECT_EQ(Script::calls("qvhc_keyframe"), 1);

    // 1101 bytes: two pieces and their parity, rebuilt by the device.
    Bytes frame(1101);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i * 7);
    frame[0] = 3;
    media.deliverFrame(SharedBytes(frame));
    const std::vector<Bytes> pieces = udp.receive(3);
    ASSERT_EQ(pieces.size(), 3u);
    FrameAssembler assembler;
    std::optional<AssembledFrame> rebuilt;
    for (std::size_t i : {0u, 2u})  // piece 1 lost: the parity rebuilds it
        if (auto done = assembler.add(pieces[i]))
            rebuilt = done;
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->data, frame);
    EXPECT_EQ(media.counters().udp, 1);

    // A keepalive from another port is not the viewer's: it falls silent.
    QUdpSocket other;
    other.bind(QHostAddress::LocalHost, 0);
    clock.advance(3900ms);
    udp.send(udpPort, Bytes{media::kKeepalive}, &other);
    udp.receive(1, 200ms);
    clock.advance(200ms);
    EXPECT_FALSE(media.udpAlive(*viewer));
    media.deliverFrame(SharedBytes(Bytes{2, 1}));
    EXPECT_EQ(next(device).type, msg::kVideoPacket);

    // Its own keepalive brings it back.
    udp.send(udpPort, Bytes{media::kKeepalive, 0});
    ASSERT_TRUE(test::runUntil([&] { return media.udpAlive(*viewer); }));

    // Once it left, its datagrams open nothing and get no answer.
    viewers.remove(*viewer->connection);
    udp.send(udpPort, hello);
    EXPECT_TRUE(udp.receive(1, 300ms).empty());
}

TEST_F(MediaPathTest, AViewerBehindOnTcpSkipsFramesThenWaitsForAKeyframe) {
    auto device = connectDevice();
    Viewer* viewer = viewerOf("dev-1");
    const SharedBytes big(Bytes(4 << 20, 2));  // a delta frame that fills the socket
    const SharedBytes delta(Bytes{2, 9});
    const SharedBytes keyframe(Bytes{3, 9});

    // Without turning the loop, the first frame is being written and two wait.
    for (int i = 0; i < 4; ++i)
        media.deliverFrame(big);
    EXPECT_EQ(media.counters().tcp, 3);
    EXPECT_EQ(media.counters().skipped, 1);
    EXPECT_TRUE(viewer->awaitingKeyframe);
    const int before = Script::calls("qvhc_keyframe");

    // The backlog drains; deltas are dropped and a keyframe asked for once a second.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(next(device).type, msg::kVideoPacket);
    ASSERT_TRUE(test::runUntil([&] { return viewer->connection->bulkQueued() == 0; }));
    media.deliverFrame(delta);
    media.deliverFrame(delta);
    EXPECT_EQ(Script::calls("qvhc_keyframe"), before + 1);
    clock.advance(1100ms);
    media.deliverFrame(delta);
    EXPECT_EQ(Script::calls("qvhc_keyframe"), before + 2);
    media.deliverFrame(keyframe);
    EXPECT_FALSE(viewer->awaitingKeyframe);
    const ControlMessage got = next(device);
    EXPECT_EQ(Bytes(got.payload.span().begin(), got.payload.span().end()), (Bytes{3, 9}));

    EXPECT_EQ(media.diagnostics(false),
              "picture: captured 8, udp 0, tcp 4, skipped 1; viewers 1, locked false, "
              "udp alive 0/0, udp queued 0, udp busy 0");
    EXPECT_EQ(media.counters().captured, 0);
    viewers.remove(*viewer->connection);
    EXPECT_EQ(media.diagnostics(false), "picture: viewers 0");
}

}  // namespace
}  // namespace qv
