/*
 * Runs real pairing and reconnect handshakes over loopback sockets between an in-process host
 * server and simulated devices. Device calls block while they wait for the host, so they run
 * through onDevice or std::async while the test thread keeps the event loop turning and plays the
 * user who answers the prompt. Both handshake kinds share one device store, so a device paired
 * through one can return through the other. Cool-downs and pauses follow a manual clock, which
 * moves when a test advances it, and different 127.0.0.x source addresses act as different peers.
 */
#include "app/trust/pairing_handshake.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <future>

#include "app/connection/address_key.h"
#include "app/connection/host_server.h"
#include "app/settings/preferences.h"
#include "app/trust/device_store.h"
#include "app/trust/file_secret_store.h"
#include "app/trust/paired_session.h"
#include "app/trust/pairing_status.h"
#include "app/trust/reconnect_handshake.h"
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

// What a device saw: its paired secret on success, else the refusal or error.
using PairResult = std::variant<device::PairingOutcome, std::string>;

class PairingTest : public testing::Test {
protected:
    void SetUp() override {
        auto identity = [] {
            return HostIdentity{QStringLiteral("hostid"), QStringLiteral("Den"),
                                QStringLiteral("linux")};
        };
        // The address check is a callback into the fixture, so a test can set refusedPeer after
        // SetUp and still affect later connections.
        server.setHandshakeBranch(
            HandshakeKind::Pair,
            std::make_shared<PairingHandshake>(
                store, pairing.guard(), pairing.approvals(), identity,
                PairingHandshake::Events{[this] { pairing.pauseStarted(); }, [] {}, {}},
                [this](const QHostAddress& peer) { return allowPeer(peer); }));
        // Uses the same store and host id as the pairing branch, so the secret saved there is the
        // one checked here.
        server.setHandshakeBranch(
            HandshakeKind::Hello,
            std::make_shared<ReconnectHandshake>(store, [] { return QStringLiteral("hostid"); }));
        server.setEstablishedCheck(pairedDevicesOnly(store));
        server.start();
        server.setHostingEnabled(true);
    }
    void TearDown() override {
        // Settles a prompt that a failed test may have left open. The loop below walks a copy of
        // the connection list, so it stays valid even if close() changes the server's own list.
        pairing.approvals().decide(false);
        for (auto& c : std::vector(server.connections()))
            c->close();
    }

    // Returns at once with the device still working on its own thread. The caller must keep the
    // event loop running, through finish or runUntil, or the host cannot answer. The port and
    // private key are copied before the thread starts, so it touches no fixture state.
    std::future<PairResult> startPairing(const std::string& from, const std::string& id,
                                         const P256KeyPair& key) {
        return std::async(
            std::launch::async,
            [=, port = server.tcpPort(), privateKey = key.privateKey()]() -> PairResult {
                try {
                    DeviceConnection d = DeviceConnection::open("127.0.0.1", port, 2s, from);
                    // The three escaped bytes are U+200B, a zero-width space. The tests expect
                    // "Phone One" in the prompt and in the store, so the host has to strip it from
                    // the name.
                    device::DeviceIdentity me{id, P256KeyPair::fromPrivateKey(privateKey),
                                              "Phone\xE2\x80\x8B One", "android"};
                    return device::pair(d, me, {}, 2s, 5s);
                } catch (const std::exception& e) {
                    // A refusal reaches the test as the exception's text, for example
                    // "pair-denied", which refusal() passes through for comparison.
                    return std::string(e.what());
                }
            });
    }

    // Turns the event loop until the device thread is done. Calling get() straight away would
    // block the very thread that serves the host side of the handshake.
    template <typename T>
    T finish(std::future<T>& f) {
        EXPECT_TRUE(runUntil([&] { return f.wait_for(0s) == std::future_status::ready; }));
        return f.get();
    }

    PairResult pairAndDecide(const std::string& from, const std::string& id, bool allow) {
        auto f = startPairing(from, id, signingKey);
        // Waits for either a prompt or an early end. A device refused without a prompt finishes
        // its future first, and its result is then returned with no decision made.
        if (!runUntil([&] {
                return pairing.pending().has_value() || f.wait_for(0s) == std::future_status::ready;
            })) {
            // Leaving here still waits for the device thread, because the destructor of a
            // std::async future blocks until its task ends.
            return std::string("no prompt");
        }
        if (pairing.pending())
            pairing.approvals().decide(allow);
        return finish(f);
    }

    // A device whose step-3 signature is made with another key.
    bool pairWithBadSignature(const std::string& from) {
        return onDevice([&, port = server.tcpPort()] {
            DeviceConnection d = DeviceConnection::open("127.0.0.1", port, 2s, from);
            P256KeyPair eph = P256KeyPair::generate();
            d.writeHandshake(Json{{"id", "mallory"},
                                  {"v", 3},
                                  {"t", "pair"},
                                  {"commit", base64Encode(sha256(eph.publicKey()))},
                                  {"dkey", base64Encode(signingKey.publicKey())}});
            Json offer = d.readHandshake(2s);
            // False means the host refused before the signature was sent, so a caller can tell a
            // refusal from a counted bad signature.
            if (offer["t"] != "pair-key")
                return false;
            // The revealed key matches the earlier commitment, so the signature is the only fault:
            // it comes from a fresh key instead of the announced one, and covers a single byte
            // instead of the proof.
            d.writeHandshake(Json{{"epub", base64Encode(eph.publicKey())},
                                  {"sig", base64Encode(P256KeyPair::generate().sign(Bytes{1}))}});
            return d.waitForClose(2s);
        });
    }

    bool allowPeer(const QHostAddress& peer) {
        return !refusedPeer || addressKey(peer) != *refusedPeer;
    }

    // The order of these members matters for construction: secrets needs dir, store needs prefs
    // and secrets, and server and pairing need clock.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs = Preferences::openFile(dir.filePath("p.ini"));
    FileSecretStore secrets{dir.filePath("s")};
    DeviceStore store{*prefs, secrets};
    test::ManualClock clock;
    // Port 0 lets the system choose a free port, so tests must ask tcpPort() for the real one.
    HostServer server{HostPorts{0, 0}, clock};
    PairingStatus pairing{clock};
    // Shared by the "phone" and "tablet" devices alike, so the tests that expect two entries rely
    // on the id to tell them apart.
    const P256KeyPair signingKey = P256KeyPair::generate();
    std::optional<QString> refusedPeer;
};

std::string refusal(const PairResult& r) {
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "paired";
}

TEST_F(PairingTest, ApprovedDeviceIsStoredAndReconnectsWithNewKeys) {
    auto f = startPairing("127.0.0.1", "phone", signingKey);
    ASSERT_TRUE(runUntil([&] { return pairing.pending().has_value(); }));
    // Copied, because the pending approval goes away once it is decided.
    const PairingApproval shown = *pairing.pending();
    EXPECT_EQ(shown.deviceName, "Phone One");
    EXPECT_EQ(shown.deviceOs, "android");
    EXPECT_EQ(shown.address, "127.0.0.1");
    EXPECT_EQ(shown.code.size(), 6);
    pairing.approvals().decide(true);
    PairResult result = finish(f);
    ASSERT_EQ(refusal(result), "paired");
    const auto& paired = std::get<device::PairingOutcome>(result);
    EXPECT_EQ(paired.hostId, "hostid");
    EXPECT_EQ(paired.hostName, "Den");

    ASSERT_EQ(store.devices().size(), 1u);
    EXPECT_EQ(store.devices()[0].name, "Phone One");

    // Reconnecting with the secret the device received shows that the host stored the same one.
    // The ping and its pong then show that the new session carries messages in both directions.
    auto session = onDevice([&, port = server.tcpPort()] {
        DeviceConnection d = DeviceConnection::open("127.0.0.1", port, 2s);
        auto keys = device::reconnect(d, "phone", signingKey, paired.pairedSecret, 2s);
        device::exchangeInformation(d, Json{{"name", "Phone"}}, 2s);
        d.sendMessage(msg::kPing);
        auto pong = d.receiveMessage(2s);
        return std::make_pair(keys, pong && pong->type == msg::kPong);
    });
    EXPECT_TRUE(session.second);
    // The paired secret is the same, yet the session keys must differ from those made during
    // pairing.
    EXPECT_NE(session.first.keys.deviceToHost, paired.keys.deviceToHost);
    // The session's DeviceInfo renames the stored device.
    EXPECT_EQ(store.devices()[0].name, "Phone");
}

TEST_F(PairingTest, DenialCoolsDownTheAddressForFifteenSeconds) {
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.1", "phone", false)), "pair-denied");
    EXPECT_TRUE(store.devices().empty());
    // Refused at once: no prompt is shown during the cool-down.
    auto f = startPairing("127.0.0.1", "phone", signingKey);
    // The manual clock has not moved since the denial, so this attempt falls at second 0 of the
    // cool-down. After exactly 15 seconds the next one gets a prompt again.
    EXPECT_EQ(refusal(finish(f)), "pair-denied");
    clock.advance(15s);
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.1", "phone", true)), "paired");
}

// Whether a peer may pair is decided when its socket is admitted: a cool-down
// that ends while its first message is on the way does not open the door.
TEST_F(PairingTest, PermissionIsDecidedAtAdmissionNotAtTheFirstMessage) {
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.1", "phone", false)), "pair-denied");
    DeviceConnection d = onDevice(
        [port = server.tcpPort()] { return DeviceConnection::open("127.0.0.1", port, 2s); });
    // The socket must be admitted before the clock moves. Otherwise admission could fall after the
    // cool-down and the device would rightly be allowed.
    ASSERT_TRUE(runUntil([&] { return server.admission().handshakesInProgress() == 1; }));
    clock.advance(15s);
    const PairResult result = onDevice([&]() -> PairResult {
        try {
            device::DeviceIdentity me{"phone", P256KeyPair::fromPrivateKey(signingKey.privateKey()),
                                      "Phone", "android"};
            return device::pair(d, me, {}, 2s, 5s);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    });
    EXPECT_EQ(refusal(result), "pair-denied");
    EXPECT_FALSE(pairing.pending());
}

TEST_F(PairingTest, SecondRequestWhilePromptIsOpenIsRefusedWithoutCooldown) {
    auto first = startPairing("127.0.0.1", "phone", signingKey);
    ASSERT_TRUE(runUntil([&] { return pairing.pending().has_value(); }));
    auto second = startPairing("127.0.0.2", "tablet", signingKey);
    // The second device is turned away while nobody has decided anything, and the first prompt
    // stays as it was. Unlike a denial by the user, this refusal leaves no cool-down on the
    // address.
    EXPECT_EQ(refusal(finish(second)), "pair-denied");
    EXPECT_FALSE(pairing.guard().coolingDown("::ffff:127.0.0.2"));
    EXPECT_EQ(pairing.pending()->deviceId, "phone");
    pairing.approvals().decide(true);
    EXPECT_EQ(refusal(finish(first)), "paired");
}

TEST_F(PairingTest, DeviceLeavingDuringThePromptWithdrawsIt) {
    // The steps are written out by hand because device::pair would stay waiting for the decision,
    // while this test needs the open connection back to close it.
    auto gone = std::async(std::launch::async, [port = server.tcpPort(), this] {
        DeviceConnection d = DeviceConnection::open("127.0.0.1", port, 2s, "127.0.0.3");
        P256KeyPair eph = P256KeyPair::generate();
        d.writeHandshake(Json{{"id", "phone"},
                              {"v", 3},
                              {"t", "pair"},
                              {"commit", base64Encode(sha256(eph.publicKey()))},
                              {"dkey", base64Encode(signingKey.publicKey())}});
        Json offer = d.readHandshake(2s);
        Bytes hostEph = *base64Decode(offer["epub"].get<std::string>());
        // The proof covers both ephemeral keys, both ids and the signing key. It has to be valid
        // here, since the prompt appears only after a correct signature.
        Digest256 t = handshake::pairTranscript(eph.publicKey(), hostEph, "phone", "hostid",
                                                signingKey.publicKey());
        d.writeHandshake(Json{{"epub", base64Encode(eph.publicKey())},
                              {"sig", base64Encode(signingKey.sign(handshake::pairProof(t)))}});
        return d;  // the caller closes it while the prompt is open
    });
    ASSERT_TRUE(runUntil([&] { return pairing.pending().has_value(); }));
    finish(gone).close();
    EXPECT_TRUE(runUntil([&] { return !pairing.pending().has_value(); }));
    // Leaving during the prompt costs the address a cool-down, just as a denial does.
    EXPECT_TRUE(pairing.guard().coolingDown("::ffff:127.0.0.3"));
    EXPECT_TRUE(store.devices().empty());
}

TEST_F(PairingTest, ThreeBadSignaturesPausePairingButNotReconnects) {
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.1", "phone", true)), "paired");
    // Takes the secret from the latest pairing, since pairing the same id again replaces its
    // stored entry.
    const Bytes secret = [&] {
        // Pair once more to learn a secret for the reconnect below.
        clock.advance(1s);
        auto r = pairAndDecide("127.0.0.1", "phone", true);
        return std::get<device::PairingOutcome>(r).pairedSecret;
    }();
    // Each call must return true, so even the third attempt still got an offer; the pause begins
    // after it. The refusal below comes from another address, which shows that the pause is not
    // tied to the one that failed.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pairWithBadSignature("127.0.0.4"));
    EXPECT_TRUE(pairing.paused());

    auto f = startPairing("127.0.0.5", "tablet", signingKey);
    EXPECT_EQ(refusal(finish(f)), "pair-denied");
    const bool reconnected = onDevice([&, port = server.tcpPort()] {
        DeviceConnection d = DeviceConnection::open("127.0.0.1", port, 2s);
        device::reconnect(d, "phone", signingKey, secret, 2s);
        device::exchangeInformation(d, Json{{"name", "Phone"}}, 2s);
        d.sendMessage(msg::kPing);
        auto pong = d.receiveMessage(2s);
        return pong && pong->type == msg::kPong;
    });
    EXPECT_TRUE(reconnected);

    clock.advance(600s);
    EXPECT_FALSE(pairing.paused());
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.5", "tablet", true)), "paired");
}

TEST_F(PairingTest, FailuresOutsideTheWindowDoNotAddUp) {
    EXPECT_TRUE(pairWithBadSignature("127.0.0.6"));
    EXPECT_TRUE(pairWithBadSignature("127.0.0.6"));
    // Two failures at minute 0 and one at minute 11 add up to three, the number that pauses
    // pairing in the test above, but the first two are too old to count by then.
    clock.advance(11min);
    EXPECT_TRUE(pairWithBadSignature("127.0.0.6"));
    EXPECT_FALSE(pairing.paused());
}

TEST_F(PairingTest, MalformedFirstMessagesAreDroppedUncounted) {
    const Bytes key(signingKey.publicKey().begin(), signingKey.publicKey().end());
    Bytes offCurve = key;
    // In an uncompressed P-256 point, one format byte is followed by 32 bytes each of X and Y, so
    // index 64 is the last byte of Y. Flipping its lowest bit moves the point off the curve.
    offCurve[64] ^= 1;
    // In order: a commitment of 31 bytes where SHA-256 gives 32, no commitment, a key off the
    // curve, and a key that is not base64.
    const Json cases[] = {
        {{"id", "a"},
         {"v", 3},
         {"t", "pair"},
         {"commit", base64Encode(Bytes(31, 1))},
         {"dkey", base64Encode(key)}},
        {{"id", "a"}, {"v", 3}, {"t", "pair"}, {"dkey", base64Encode(key)}},
        {{"id", "a"},
         {"v", 3},
         {"t", "pair"},
         {"commit", base64Encode(Bytes(32, 1))},
         {"dkey", base64Encode(offCurve)}},
        {{"id", "a"},
         {"v", 3},
         {"t", "pair"},
         {"commit", base64Encode(Bytes(32, 1))},
         {"dkey", "@@"}},
    };
    int from = 10;
    for (const Json& hello : cases) {
        const bool silent = onDevice([&, port = server.tcpPort()] {
            DeviceConnection d =
                DeviceConnection::open("127.0.0.1", port, 2s, "127.0.0." + std::to_string(from++));
            d.writeHandshake(hello);
            return !d.readFrame(2s).has_value();
        });
        EXPECT_TRUE(silent) << hello.dump();
    }
    // Four dropped messages are more than the three bad signatures that cause a pause, so this
    // would fail if they were counted.
    EXPECT_FALSE(pairing.paused());
}

TEST_F(PairingTest, AddressOutsideTheLocalNetworkIsRefused) {
    refusedPeer = "::ffff:127.0.0.7";
    auto f = startPairing("127.0.0.7", "phone", signingKey);
    EXPECT_EQ(refusal(finish(f)), "pair-denied");
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.8", "phone", true)), "paired");
}

TEST_F(PairingTest, PairingAgainLeavesOneEntryAtTheEnd) {
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.1", "phone", true)), "paired");
    clock.advance(1s);
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.2", "tablet", true)), "paired");
    clock.advance(1s);
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.1", "phone", true)), "paired");
    // Pairing again moves the phone behind the tablet instead of updating it in place or adding a
    // third entry.
    const auto devices = store.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, "tablet");
    EXPECT_EQ(devices[1].id, "phone");
}

// An id is kept as the device sent it: one that begins with a byte-order
// mark is a device of its own, not a new pairing of the device without it.
TEST_F(PairingTest, AnIdIsStoredAsTheDeviceSentIt) {
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.1", "phone", true)), "paired");
    clock.advance(1s);
    // The prefix is U+FEFF in UTF-8, which some decoders drop at the start of a text. If that
    // happened here, both ids would become "phone" and the store would hold one entry.
    EXPECT_EQ(refusal(pairAndDecide("127.0.0.2", "\xEF\xBB\xBFphone", true)), "paired");
    const auto devices = store.devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, u"phone");
    EXPECT_EQ(devices[1].id, u"\uFEFFphone");
}

}  // namespace
}  // namespace qv
