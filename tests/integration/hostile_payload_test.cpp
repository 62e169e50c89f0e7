// Documents nested far beyond anything the protocol uses, in every message
// that carries JSON: each is refused by its message's rule, and the real host
// goes on serving.
#include <gtest/gtest.h>

#include "device/handshake_client.h"
#include "protocol/frame_codec.h"
#include "protocol/message_type.h"
#include "support/event_loop.h"
#include "support/headless_host.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::HeadlessHost;
using test::UserFolders;

// 100,000 levels of objects or arrays: about 600 KB, well inside a frame.
Bytes deeplyNested(bool objects) {
    std::string text;
    for (int i = 0; i < 100'000; ++i)
        text += objects ? R"({"a":)" : "[";
    text += "1";
    for (int i = 0; i < 100'000; ++i)
        text += objects ? "}" : "]";
    return Bytes(text.begin(), text.end());
}

// The host still answers a keyed session with a pong.
bool serving(quint16 port, const test::PairedDevice& device) {
    return test::onDevice([&] {
        auto session = test::openSession(port, device);
        session.sendMessage(msg::kPing);
        const auto reply = session.receiveMessage(3s);
        return reply && reply->type == msg::kPong;
    });
}

TEST(HostilePayload, DeeplyNestedJsonInEveryMessageLeavesTheHostServing) {
    const quint16 port = test::freePort();
    UserFolders folders;
    HeadlessHost host(port, folders);
    ASSERT_TRUE(host.waitForOutput("on TCP port")) << host.output.toStdString();
    const test::PairedDevice device = test::pairDevice(host, port, folders.dir.filePath("device"));
    ASSERT_TRUE(serving(port, device));

    for (const bool objects : {true, false}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        const Bytes deep = deeplyNested(objects);

        // The first handshake message: dropped without a reply.
        // The host may hang up while the 600 KB are still being written:
        // that, too, is the message being dropped.
        const bool dropped = test::onDevice([&] {
            auto d = device::DeviceConnection::open("127.0.0.1", port, 2s);
            try {
                d.writeFrame(deep);
                return !d.readFrame(5s).has_value();
            } catch (const std::exception&) {
                return true;
            }
        });
        EXPECT_TRUE(dropped);

        // The device's information after a good proof: the session ends.
        const bool closed = test::onDevice([&] {
            auto d = device::DeviceConnection::open("127.0.0.1", port, 2s);
            device::reconnect(d, device.identity.id, device.identity.signingKey, device.secret, 2s);
            try {
                d.sendMessage(msg::kDeviceInfo, deep);
            } catch (const std::exception&) {
                return true;  // closed while it was still being sent
            }
            return d.waitForClose(5s);
        });
        EXPECT_TRUE(closed);

        // A start request: read as the empty one; the session goes on.
        const bool answered = test::onDevice([&] {
            auto session = test::openSession(port, device);
            session.sendMessage(msg::kStreamStart, deep);
            while (auto m = session.receiveMessage(10s)) {
                if (m->type == msg::kStreamStarted)
                    return true;
            }
            return false;
        });
        EXPECT_TRUE(answered);
        ASSERT_EQ(host.process.state(), QProcess::Running) << host.output.toStdString();
        EXPECT_TRUE(serving(port, device));
    }
}

}  // namespace
}  // namespace qv
