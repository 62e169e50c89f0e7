#include "app/connection/host_server.h"

#include <gtest/gtest.h>
#include <QTcpServer>
#include <thread>

#include "app/connection/control_connection.h"
#include "device/device_connection.h"
#include "device/handshake_client.h"
#include "protocol/frame_codec.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"
#include "support/event_loop.h"
#include "support/fixed_key_host.h"
#include "support/manual_clock.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using device::DeviceConnection;
using test::onDevice;
using test::runUntil;

using test::kDeviceToHostKey;
using test::kHostToDeviceKey;

class HostServerTest : public test::FixedKeyHostTest {
protected:
    void SetUp() override {
        server.setMessageHandler(
            [this](ControlConnection&, const ControlMessage& m) { dispatched.push_back(m.type); });
        FixedKeyHostTest::SetUp();
    }

    std::vector<std::uint8_t> dispatched;
};

TEST_F(HostServerTest, PingIsAnsweredWithPongAndNeverDispatched) {
    DeviceConnection device = connectDevice();
    const Bytes pongFrame = onDevice([&] {
        device.sendMessage(msg::kPing);
        device.sendMessage(msg::kClockProbe, Bytes(8, 1));
        auto frame = device.readFrame(2s);
        return Bytes(frame->span().begin(), frame->span().end());
    });
    ASSERT_EQ(pongFrame.size(), 17u);  // one ciphertext byte and the tag
    ChannelCipher hostToDevice(kHostToDeviceKey);
    hostToDevice.seal({});  // counter 0 went to the HostInfo
    EXPECT_EQ(hostToDevice.open(pongFrame), Bytes{msg::kPong});

    ASSERT_TRUE(runUntil([&] { return !dispatched.empty(); }));
    EXPECT_EQ(dispatched, std::vector<std::uint8_t>{msg::kClockProbe});
}

TEST_F(HostServerTest, EstablishedFramesUpToThirtyTwoMebibytes) {
    DeviceConnection device = connectDevice();
    onDevice([&] { device.sendMessage(msg::kClockProbe, Bytes(1 << 20, 7)); });
    ASSERT_TRUE(runUntil([&] { return dispatched.size() == 1; }));

    onDevice([&] {
        Bytes header;
        appendFrameHeader(header, kEstablishedFrameMax + 1);
        device.writeRaw(header);
    });
    EXPECT_TRUE(closedByHost(device));
    EXPECT_TRUE(runUntil([&] { return server.connections().empty(); }));
}

TEST_F(HostServerTest, MalformedEstablishedFramesCloseTheConnection) {
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{40}}) {
        SCOPED_TRACE(length);
        DeviceConnection device = connectDevice();
        onDevice([&] { device.writeFrame(Bytes(length, 0xAB)); });
        EXPECT_TRUE(closedByHost(device));
        EXPECT_TRUE(runUntil([&] { return server.connections().empty(); }));
    }
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(HostServerTest, EmptyPlaintextIsIgnored) {
    DeviceConnection device = connectDevice();
    onDevice([&] {
        // Sealed here by hand: counter 0 went to the DeviceInfo, 1 is the empty
        // message and 2 the probe.
        ChannelCipher deviceToHost(kDeviceToHostKey);
        deviceToHost.seal({});
        device.writeFrame(deviceToHost.seal({}));
        Bytes clock{msg::kClockProbe};
        device.writeFrame(deviceToHost.seal(clock));
    });
    ASSERT_TRUE(runUntil([&] { return !dispatched.empty(); }));
    EXPECT_EQ(dispatched, std::vector<std::uint8_t>{msg::kClockProbe});
}

TEST_F(HostServerTest, DisconnectSendsNoticeBeforeClosing) {
    DeviceConnection device = connectDevice("127.0.0.1", "phone");
    DeviceConnection other = connectDevice("127.0.0.2", "tablet");
    server.disconnectDevice("phone");
    auto received = onDevice([&] {
        std::vector<std::uint8_t> types;
        while (auto m = device.receiveMessage(2s))
            types.push_back(m->type);
        return types;  // ends when the host closes the socket
    });
    EXPECT_EQ(received, std::vector<std::uint8_t>{msg::kHostDisconnect});
    EXPECT_TRUE(runUntil([&] { return server.connections().size() == 1; }));
    EXPECT_EQ(server.connections().front()->deviceId(), "tablet");
}

TEST_F(HostServerTest, SeventeenthConnectionIsDroppedUntilASlotFrees) {
    std::vector<DeviceConnection> devices;
    for (int i = 1; i <= 16; ++i) {
        devices.push_back(connectDevice("127.0.0." + std::to_string(i), "d" + std::to_string(i)));
    }
    ASSERT_EQ(server.connections().size(), 16u);
    DeviceConnection extra = openRaw("127.0.0.17");
    EXPECT_TRUE(closedByHost(extra));

    devices.front().close();
    ASSERT_TRUE(runUntil([&] { return server.connections().size() == 15; }));
    connectDevice("127.0.0.18", "d18");
    EXPECT_EQ(server.connections().size(), 16u);
}

TEST_F(HostServerTest, ThirdSimultaneousSocketFromOneAddressIsDropped) {
    DeviceConnection first = openRaw("127.0.0.5");
    DeviceConnection second = openRaw("127.0.0.5");
    ASSERT_TRUE(runUntil([&] { return server.admission().handshakesInProgress() == 2; }));
    DeviceConnection third = openRaw("127.0.0.5");
    EXPECT_TRUE(closedByHost(third, 1s));
    EXPECT_FALSE(closedByHost(second, 100ms));
}

TEST_F(HostServerTest, HostingSwitchDropsAndAdmitsWithoutRebinding) {
    server.setHostingEnabled(false);
    DeviceConnection refused = openRaw();
    EXPECT_TRUE(closedByHost(refused));
    server.setHostingEnabled(true);
    connectDevice();
    EXPECT_EQ(server.tcpPort(), port);
}

TEST_F(HostServerTest, FirstMessageFailuresDropTheSocketSilently) {
    const std::pair<const char*, Bytes> cases[] = {
        {"oversized header",
         [] {
             Bytes h;
             appendFrameHeader(h, kHandshakeFrameMax + 1);
             return h;
         }()},
        {"empty frame", encodeFrame({})},
        {"not an object", encodeFrame(asBytes("[1]"))},
        {"version 2", encodeFrame(asBytes(R"({"id":"a","v":2,"t":"hello"})"))},
        {"empty id", encodeFrame(asBytes(R"({"id":"","v":3,"t":"hello"})"))},
        {"other type", encodeFrame(asBytes(R"({"id":"a","v":3,"t":"bye"})"))},
    };
    int from = 30;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        DeviceConnection device = openRaw("127.0.0." + std::to_string(from++));
        onDevice([&] { device.writeRaw(bytes); });
        auto reply = onDevice([&] {
            try {
                return device.readFrame(2s).has_value();
            } catch (const ProtocolError&) {
                return true;  // not closed in time
            }
        });
        EXPECT_FALSE(reply);
    }
    EXPECT_TRUE(server.connections().empty());
}

TEST_F(HostServerTest, SessionOpensWithHostInfoAndNeedsAnObjectBack) {
    server.setHostInfoSource([] { return Json{{"name", "Den"}}; });
    struct Case {
        const char* name;
        std::uint8_t type;
        std::string payload;
        bool established;
    };
    const Case cases[] = {
        {"device info", msg::kDeviceInfo, R"({"name":"Phone"})", true},
        {"another type first", msg::kStreamStart, R"({"name":"Phone"})", false},
        {"not an object", msg::kDeviceInfo, "[1]", false},
        {"not UTF-8", msg::kDeviceInfo, "{\"name\":\"\xC3\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceConnection d = openRaw();
        auto [hostInfo, closed] = onDevice([&] {
            d.writeHandshake(Json{{"id", "dev"}, {"v", 3}, {"t", "hello"}});
            d.readHandshake(2s);
            d.setKeys(kDeviceToHostKey, kHostToDeviceKey);
            auto first = d.receiveMessage(2s);
            d.sendMessage(c.type, asBytes(c.payload));
            return std::make_pair(first ? std::string(asText(first->payload.span())) : "",
                                  d.waitForClose(300ms));
        });
        EXPECT_EQ(hostInfo, R"({"name":"Den"})");
        EXPECT_EQ(closed, !c.established);
        EXPECT_EQ(runUntil([&] { return server.connections().size() == 1; }, 300ms), c.established);
        for (auto& connection : std::vector(server.connections()))
            connection->close();
    }
}

TEST_F(HostServerTest, DeviceInfoMustArriveInTime) {
    server.setInfoTimeout(300ms);
    for (auto [delay, established] : {std::pair{0ms, true}, std::pair{600ms, false}}) {
        SCOPED_TRACE(delay.count());
        DeviceConnection d = openRaw();
        const bool closed = onDevice([&, delay = delay] {
            d.writeHandshake(Json{{"id", "dev"}, {"v", 3}, {"t", "hello"}});
            d.readHandshake(2s);
            d.setKeys(kDeviceToHostKey, kHostToDeviceKey);
            std::this_thread::sleep_for(delay);
            d.sendMessage(msg::kDeviceInfo, asBytes(R"({"name":"Phone"})"));
            return d.waitForClose(500ms);
        });
        EXPECT_EQ(closed, !established);
        EXPECT_EQ(server.connections().size(), established ? 1u : 0u);
        for (auto& connection : std::vector(server.connections()))
            connection->close();
    }
}

TEST(HostServerStart, PortInUseBecomesTheStartError) {
    QTcpServer occupier;
    ASSERT_TRUE(occupier.listen(QHostAddress::Any, 0));
    test::ManualClock clock;
    HostServer server(HostPorts{occupier.serverPort(), 0}, clock);
    int notifications = 0;
    QObject::connect(&server, &HostServer::changed, [&] { ++notifications; });
    server.start();
    EXPECT_FALSE(server.isRunning());
    ASSERT_TRUE(server.startError());
    EXPECT_FALSE(server.startError()->isEmpty());
    EXPECT_GE(notifications, 1);
}

}  // namespace
}  // namespace qv
