#include "app/trust/reconnect_handshake.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <future>

#include "app/connection/host_server.h"
#include "app/settings/preferences.h"
#include "app/status/host_commands.h"
#include "app/trust/device_store.h"
#include "app/trust/file_secret_store.h"
#include "app/trust/paired_session.h"
#include "app/trust/pairing_status.h"
#include "device/handshake_client.h"
#include "protocol/base64.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"
#include "support/event_loop.h"
#include "support/manual_clock.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using device::DeviceConnection;
using test::onDevice;
using test::runUntil;

// The first message of a reconnect from the paired test device "phone".
Json hello(const P256KeyPair& ephemeral, const Bytes& nonce) {
    return Json{{"id", "phone"},
                {"v", 3},
                {"t", "hello"},
                {"epub", base64Encode(ephemeral.publicKey())},
                {"nonce", base64Encode(nonce)}};
}

class ReconnectTest : public testing::Test {
protected:
    void SetUp() override {
        server.setHandshakeBranch(
            HandshakeKind::Hello,
            std::make_shared<ReconnectHandshake>(store, [] { return QStringLiteral("hostid"); }));
        server.setMessageHandler([this](ControlConnection& c, const ControlMessage& m) {
            received.emplace_back(c.deviceId(), m.type);
        });
        server.setEstablishedCheck(pairedDevicesOnly(store));
        server.start();
        server.setHostingEnabled(true);
        bool added = false;
        auto add = [&]() -> QCoro::Task<> {
            co_await store.add("phone", "Phone", "",
                               Bytes(signingKey.publicKey().begin(), signingKey.publicKey().end()),
                               secret);
            added = true;
        };
        auto task = add();
        ASSERT_TRUE(runUntil([&] { return added; }));
    }
    void TearDown() override {
        for (auto& c : std::vector(server.connections()))
            c->close();
    }

    // Runs the device side; returns its keys, or the refusal / error text.
    std::variant<device::SessionKeys, std::string> connect(const std::string& id,
                                                           const P256KeyPair& key) {
        return onDevice([&]() -> std::variant<device::SessionKeys, std::string> {
            DeviceConnection d = DeviceConnection::open("127.0.0.1", server.tcpPort(), 2s);
            try {
                auto keys = device::reconnect(d, id, key, secret, 2s);
                device::exchangeInformation(d, Json{{"name", "Phone"}}, 2s);
                d.sendMessage(msg::kPing);
                auto pong = d.receiveMessage(2s);
                if (!pong)
                    return std::string("closed");
                if (pong->type != msg::kPong)
                    return std::string("no pong");
                return keys;
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs = Preferences::openFile(dir.filePath("p.ini"));
    FileSecretStore secrets{dir.filePath("s")};
    DeviceStore store{*prefs, secrets};
    test::ManualClock clock;
    HostServer server{HostPorts{0, 0}, clock};
    PairingStatus pairing{clock};
    HostCommands commands{server, pairing, store, *prefs, [] { return qint64(1'800'000'000'000); }};
    const P256KeyPair signingKey = P256KeyPair::generate();
    const Bytes secret = Bytes(32, 0x42);
    std::vector<std::pair<QString, std::uint8_t>> received;
};

TEST_F(ReconnectTest, PairedDeviceGetsFreshKeysEverySession) {
    auto first = connect("phone", signingKey);
    auto second = connect("phone", signingKey);
    ASSERT_TRUE(std::holds_alternative<device::SessionKeys>(first)) << std::get<std::string>(first);
    ASSERT_TRUE(std::holds_alternative<device::SessionKeys>(second));
    const auto& a = std::get<device::SessionKeys>(first);
    const auto& b = std::get<device::SessionKeys>(second);
    EXPECT_EQ(a.hostId, "hostid");
    EXPECT_NE(a.keys.deviceToHost, b.keys.deviceToHost);
    EXPECT_NE(a.keys.hostToDevice, b.keys.hostToDevice);
    EXPECT_NE(a.keys.deviceToHost, a.keys.hostToDevice);
}

TEST_F(ReconnectTest, UnknownDeviceIsToldSo) {
    EXPECT_EQ(std::get<std::string>(connect("stranger", signingKey)), "unknown");
    // Listed but without a readable secret counts as unknown too.
    prefs->setText(DeviceStore::kListKey, R"([{"id":"ghost","name":"G"}])");
    EXPECT_EQ(std::get<std::string>(connect("ghost", signingKey)), "unknown");
}

TEST_F(ReconnectTest, WrongSigningKeyIsDroppedWithoutReply) {
    auto result = connect("phone", P256KeyPair::generate());
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), "closed");
    EXPECT_TRUE(server.connections().empty());
}

TEST_F(ReconnectTest, SignatureOverAnotherTranscriptOrAnotherStepFails) {
    struct Case {
        const char* name;
        std::function<Json(const Json& hostKey, const P256KeyPair& eph, const Bytes& nonce)> step3;
    };
    const Case cases[] = {
        {"other host nonce",
         [&](const Json& reply, const P256KeyPair& eph, const Bytes& nonce) {
             Bytes hostEph = *base64Decode(reply["epub"].get<std::string>());
             Digest256 t =
                 handshake::sessionTranscript(nonce, Bytes(16, 9), eph.publicKey(), hostEph);
             return Json{{"t", "auth"},
                         {"sig", base64Encode(signingKey.sign(handshake::sessionProof(t)))}};
         }},
        {"step named pair",
         [&](const Json& reply, const P256KeyPair& eph, const Bytes& nonce) {
             Bytes hostEph = *base64Decode(reply["epub"].get<std::string>());
             Bytes hostNonce = *base64Decode(reply["nonce"].get<std::string>());
             Digest256 t = handshake::sessionTranscript(nonce, hostNonce, eph.publicKey(), hostEph);
             return Json{{"t", "pair"},
                         {"sig", base64Encode(signingKey.sign(handshake::sessionProof(t)))}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool closed = onDevice([&] {
            DeviceConnection d = DeviceConnection::open("127.0.0.1", server.tcpPort(), 2s);
            P256KeyPair eph = P256KeyPair::generate();
            Bytes nonce(16, 3);
            d.writeHandshake(hello(eph, nonce));
            Json reply = d.readHandshake(2s);
            d.writeHandshake(c.step3(reply, eph, nonce));
            return d.waitForClose(2s);
        });
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(server.connections().empty());
}

TEST_F(ReconnectTest, UnpairingDuringTheHandshakeClosesTheNewConnection) {
    std::atomic<bool> offered = false;
    std::promise<void> unpaired;
    auto device = std::async(std::launch::async, [&, port = server.tcpPort()] {
        DeviceConnection d = DeviceConnection::open("127.0.0.1", port, 2s);
        P256KeyPair eph = P256KeyPair::generate();
        Bytes nonce(16, 5);
        d.writeHandshake(hello(eph, nonce));
        Json reply = d.readHandshake(2s);
        offered = true;
        unpaired.get_future().wait();
        Bytes hostEph = *base64Decode(reply["epub"].get<std::string>());
        Bytes hostNonce = *base64Decode(reply["nonce"].get<std::string>());
        Digest256 t = handshake::sessionTranscript(nonce, hostNonce, eph.publicKey(), hostEph);
        d.writeHandshake(Json{{"t", "auth"},
                              {"sig", base64Encode(signingKey.sign(handshake::sessionProof(t)))}});
        Bytes d2h = handshake::directionKeys(secret, *eph.ecdh(hostEph), t).deviceToHost;
        Bytes h2d = handshake::directionKeys(secret, *eph.ecdh(hostEph), t).hostToDevice;
        d.setKeys(d2h, h2d);
        try {
            device::exchangeInformation(d, Json{{"name", "Phone"}}, 2s);
        } catch (const ProtocolError& e) {
            // The host may close before its HostInfo has left: the socket is simply gone.
            return std::string(e.what()) == "closed";
        }
        return d.waitForClose(2s);
    });
    ASSERT_TRUE(runUntil([&] { return offered.load(); }));
    bool done = false;
    auto unpair = [&]() -> QCoro::Task<> {
        co_await commands.unpair("phone");
        done = true;
    };
    auto task = unpair();
    ASSERT_TRUE(runUntil([&] { return done; }));
    unpaired.set_value();
    ASSERT_TRUE(runUntil([&] { return device.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(device.get());
    EXPECT_TRUE(server.connections().empty());
    EXPECT_TRUE(store.devices().empty());
}

}  // namespace
}  // namespace qv
