/*
 * Runs a HostServer on loopback and swaps its hello branch for one that answers at once and keys
 * the connection with two constants, so a test reaches a keyed session without pairing. SetUp
 * starts the server and records its port; connectDevice then plays the device's side on another
 * thread while the test's thread turns the Qt loop. Both ends hold the same two keys, passed in
 * opposite order.
 */
#pragma once

#include <gtest/gtest.h>

#include "app/connection/control_connection.h"
#include "app/connection/host_server.h"
#include "device/device_connection.h"
#include "device/handshake_client.h"
#include "support/event_loop.h"
#include "support/manual_clock.h"

namespace qv::test {

using namespace std::chrono_literals;

inline const Bytes kDeviceToHostKey(32, 0x11);
inline const Bytes kHostToDeviceKey(32, 0x22);

// Stands in for the reconnect proof: it answers "hello" with "welcome" and
// keys the connection with fixed test keys.
class FixedKeyBranch : public HandshakeBranch {
public:
    QCoro::Task<std::shared_ptr<ControlConnection>> run(HandshakeContext& context) override {
        writeHandshakeMessage(*context.socket, Json{{"t", "welcome"}});
        // The welcome is written first because the socket moves into the connection here and the
        // context no longer holds it.
        auto connection = std::make_shared<ControlConnection>(std::move(context.socket),
                                                              context.frames, context.deviceId,
                                                              kHostToDeviceKey, kDeviceToHostKey);
        co_return connection;
    }
};

// A real host on a loopback port whose devices skip the proofs.
class FixedKeyHostTest : public testing::Test {
protected:
    void SetUp() override {
        server.setHandshakeBranch(HandshakeKind::Hello, std::make_shared<FixedKeyBranch>());
        server.start();
        // A failed start ends SetUp here, and GoogleTest then skips the test body.
        ASSERT_TRUE(server.isRunning()) << server.startError().value_or("").toStdString();
        server.setHostingEnabled(true);
        port = server.tcpPort();
    }
    void TearDown() override {
        // Loops over a copy, so a close that changes the server's list can't disturb the
        // iteration.
        for (auto& c : std::vector(server.connections()))
            c->close();
    }

    device::DeviceConnection openRaw(const std::string& from = "127.0.0.1") {
        return onDevice(
            [&] { return device::DeviceConnection::open("127.0.0.1", port, 2s, from); });
    }

    // A device through the whole handshake with the fixed keys.
    device::DeviceConnection connectDevice(const std::string& from = "127.0.0.1",
                                           const std::string& id = "dev-1") {
        // Counted before the device opens: with two connections already there, the wait below
        // looks for exactly three.
        const std::size_t before = server.connections().size();
        device::DeviceConnection device = onDevice([&] {
            auto d = device::DeviceConnection::open("127.0.0.1", port, 2s, from);
            d.writeHandshake(Json{{"id", id}, {"v", 3}, {"t", "hello"}});
            if (d.readHandshake(2s)["t"] != "welcome")
                throw std::runtime_error("no welcome");
            // Keys are set after the plain welcome has been read and before the information
            // exchange, which already needs them.
            d.setKeys(kDeviceToHostKey, kHostToDeviceKey);
            device::exchangeInformation(d, Json{{"name", "Phone"}}, 2s);
            return d;
        });
        EXPECT_TRUE(runUntil([&] { return server.connections().size() == before + 1; }));
        return device;
    }

    // Keep `within` below onDevice's 10 seconds: after that the loop stops turning while the
    // result is still awaited.
    bool closedByHost(device::DeviceConnection& device, std::chrono::milliseconds within = 2s) {
        return onDevice([&] { return device.waitForClose(within); });
    }

    // Declared before the server that is built with it, so it also outlives it.
    ManualClock clock;
    HostServer server{HostPorts{0, 0}, clock};
    quint16 port = 0;
};

}  // namespace qv::test
