#include "app/connection/request_dispatcher.h"

#include "app/connection/clock_probe.h"
#include "app/message_table.h"

#include <gtest/gtest.h>

#include "protocol/message_type.h"
#include "support/fixed_key_host.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::onDevice;
using test::runUntil;

// The dispatcher on a real host: handlers record what reaches them.
class DispatcherTest : public test::FixedKeyHostTest {
protected:
    void SetUp() override {
        server.setMessageHandler(
            [this](ControlConnection& c, const ControlMessage& m) { dispatcher.dispatch(c, m); });
        FixedKeyHostTest::SetUp();
    }

    // The host's own table, with every handler but the clock probe's
    // replaced by one that records what reaches it.
    std::vector<RequestDispatcher::Route> recordingTable() {
        std::vector<RequestDispatcher::Route> table = messageTable({&clockProbe, nullptr});
        for (RequestDispatcher::Route& route : table) {
            if (route.type == msg::kClockProbe)
                continue;
            route.handler = [this, type = route.type](ControlConnection&, const ControlMessage&) {
                handled.push_back(type);
                if (type == msg::kStatsSubscribe)
                    throw std::runtime_error("handler failed");
            };
        }
        return table;
    }

    // Sends the messages, then a probe whose reply marks that all were handled.
    void sendAndSettle(device::DeviceConnection& d, const std::vector<std::uint8_t>& types) {
        onDevice([&] {
            for (std::uint8_t type : types)
                d.sendMessage(type, Bytes{1, 2, 3});
            d.sendMessage(msg::kClockProbe, Bytes(8, 0));
            while (auto m = d.receiveMessage(2s)) {
                if (m->type == msg::kClockReply)
                    return;
            }
        });
    }

    bool locked = false;
    bool viewer = false;
    ClockProbe clockProbe{[] { return std::int64_t{0x0102030405060708}; }};
    RequestDispatcher dispatcher{
        recordingTable(),
        {[this] { return locked; }, [this](const ControlConnection&) { return viewer; },
         [](const ControlConnection&) { return false; }}};
    std::vector<std::uint8_t> handled;
};

TEST_F(DispatcherTest, ClockProbeIsAnsweredWithSixteenBytes) {
    auto d = connectDevice();
    auto replies = onDevice([&] {
        std::vector<Bytes> got;
        d.sendMessage(msg::kClockProbe, Bytes{1, 2, 3, 4, 5, 6, 7});  // too short: no reply
        d.sendMessage(msg::kClockProbe,
                      Bytes{0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9, 9, 9, 9});
        auto m = d.receiveMessage(2s);
        if (m && m->type == msg::kClockReply)
            got.emplace_back(m->payload.span().begin(), m->payload.span().end());
        return got;
    });
    ASSERT_EQ(replies.size(), 1u);
    const Bytes expected = {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(replies[0], expected);
}

TEST_F(DispatcherTest, RoutesByAudienceAndLockState) {
    struct Case {
        const char* name;
        bool viewer;
        bool locked;
        std::vector<std::uint8_t> sent;
        std::vector<std::uint8_t> handled;
    };
    const Case cases[] = {
        {"pointer from a non-viewer",
         false,
         false,
         {msg::kPointerEvent, msg::kStreamStart},
         {msg::kStreamStart}},
        {"viewer input", true, false, {msg::kPointerEvent, msg::kKeyEvent, 23}, {13, 15, 23}},
        {"locked",
         true,
         true,
         {msg::kKeyEvent, msg::kUnlockRequest, msg::kStreamStop},
         {msg::kUnlockRequest, msg::kStreamStop}},
        {"unknown and host-only types", true, false, {200, 44, 1, 7, 28}, {}},
        {"app launch without a subscription", true, false, {msg::kAppLaunch}, {}},
    };
    auto d = connectDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer = c.viewer;
        locked = c.locked;
        handled.clear();
        sendAndSettle(d, c.sent);
        EXPECT_EQ(handled, c.handled);
    }
    EXPECT_EQ(server.connections().size(), 1u);
}

TEST_F(DispatcherTest, FailingHandlerLeavesTheConnectionOpen) {
    auto d = connectDevice();
    sendAndSettle(d, {msg::kStatsSubscribe, msg::kAppsSubscribe});
    EXPECT_EQ(handled, (std::vector<std::uint8_t>{msg::kStatsSubscribe, msg::kAppsSubscribe}));
    EXPECT_EQ(server.connections().size(), 1u);
}

}  // namespace
}  // namespace qv
