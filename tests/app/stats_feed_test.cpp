// The statistics feed over real sockets, with the library's statistics scripted.
#include <gtest/gtest.h>

#include "app/machine/stats_feed.h"
#include "app/stream_host_test.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::onDevice;
using test::runUntil;
using test::Script;

class StatsFeedTest : public test::StreamHostTest {
protected:
    void SetUp() override {
        Script::reset();
        StreamHostTest::SetUp();
        server.setMessageHandler([this](ControlConnection& c, const ControlMessage& m) {
            if (m.type == msg::kStatsSubscribe)
                feed.handleSubscribe(c, m);
        });
        QObject::connect(&server, &HostServer::connectionClosed, &feed,
                         [this](ControlConnection& c) { feed.leave(c); });
        feed.setFirstRateSpan(20ms);
        const std::string stats = R"({"system":{"name":"pc"},"cpu":{"total":12}})";
        Script::fn<void (*)(const char*, std::int32_t, const char*)>("script_set_standing_result")(
            "qvhc_machine_stats", std::int32_t(stats.size()), stats.c_str());
    }
    // How many statistics messages arrive within the time.
    int received(device::DeviceConnection& d, std::chrono::milliseconds within) {
        return onDevice([&] {
            int count = 0;
            const auto end = std::chrono::steady_clock::now() + within;
            while (std::chrono::steady_clock::now() < end) {
                try {
                    auto m = d.receiveMessage(20ms);
                    if (!m)
                        break;
                    if (m->type == msg::kMachineStats) {
                        EXPECT_EQ(std::string(m->payload.span().begin(), m->payload.span().end()),
                                  R"({"system":{"name":"pc"},"cpu":{"total":12}})");
                        ++count;
                    }
                } catch (const ProtocolError&) {
                }
            }
            return count;
        });
    }
    void subscribe(device::DeviceConnection& d, std::uint8_t flag) {
        onDevice([&] { d.sendMessage(msg::kStatsSubscribe, Bytes{flag}); });
    }

    bool locked = false;
    StatsFeed feed{&core, [this] { return locked; }};
};

TEST_F(StatsFeedTest, OneSnapshotAtOnceThenOneEachIntervalAndNoneWhileLocked) {
    // No tick can come within the first second: what arrives came at once.
    feed.setInterval(10s);
    auto d = connectDevice();
    subscribe(d, 1);
    EXPECT_EQ(received(d, 300ms), 1);
    // The first read only starts the library's rates; the second is sent.
    EXPECT_EQ(Script::calls("qvhc_machine_stats"), 2);
    feed.setInterval(50ms);
    EXPECT_GE(received(d, 500ms), 2);  // it repeats

    locked = true;
    received(d, 300ms);  // reads already under way
    EXPECT_EQ(received(d, 300ms), 0);
    locked = false;
    EXPECT_GE(received(d, 500ms), 1);

    subscribe(d, 0);
    ASSERT_TRUE(runUntil([&] { return !feed.timerRunning(); }));
    received(d, 300ms);
    EXPECT_EQ(received(d, 300ms), 0);
}

TEST_F(StatsFeedTest, AClosedConnectionLeavesTheFeed) {
    {
        auto d = connectDevice();
        subscribe(d, 1);
        ASSERT_TRUE(runUntil([&] { return feed.subscriberCount() == 1; }));
    }
    ASSERT_TRUE(runUntil([&] { return feed.subscriberCount() == 0; }));
    EXPECT_FALSE(feed.timerRunning());
}

}  // namespace
}  // namespace qv
