#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "service/connection_slots.h"
#include "service/password_throttle.h"

namespace {

using qvsvc::ConnectionSlots;
using qvsvc::PasswordThrottle;

TEST(PasswordThrottleTest, OneCheckAtATimeSpacedPerPeerAndCappedPerMinute) {
    int64_t now = 0;
    PasswordThrottle throttle([&] { return now; });
    const char* why = nullptr;
    ASSERT_TRUE(throttle.admit(1000, &why));
    // While one runs, nobody else's runs.
    EXPECT_FALSE(throttle.admit(1001, &why));
    EXPECT_STREQ(why, "another check is running");
    throttle.finished(false);
    EXPECT_EQ(throttle.failures(), 1);
    // The same peer waits out the spacing; another peer does not.
    now += PasswordThrottle::kSpacingMs - 1;
    EXPECT_FALSE(throttle.admit(1000, &why));
    EXPECT_STREQ(why, "too soon after the last one");
    ASSERT_TRUE(throttle.admit(1001, &why));
    throttle.finished(true);
    EXPECT_EQ(throttle.failures(), 1);
    // Peers taking turns still meet the cap of the minute.
    int admitted = 2;
    for (uid_t peer = 2000; peer < 2100; ++peer) {
        now += 100;
        if (throttle.admit(peer, &why)) {
            ++admitted;
            throttle.finished(false);
        }
    }
    EXPECT_EQ(admitted, PasswordThrottle::kPerMinute);
    EXPECT_STREQ(why, "too many in the last minute");
    now += 60000;
    EXPECT_TRUE(throttle.admit(1000, &why));
}

TEST(ConnectionSlotsTest, AUserGetsAFewSlotsEverybodyTogetherAFewMoreAndSlotsComeBack) {
    ConnectionSlots slots;
    std::vector<std::unique_ptr<ConnectionSlots::Slot>> held;
    for (int i = 0; i < ConnectionSlots::kPerUser; ++i) {
        held.push_back(slots.take(1000));
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_EQ(slots.take(1000), nullptr);
    held.pop_back();
    EXPECT_NE(slots.take(1000), nullptr);  // given back when it ends
    for (uid_t uid = 2000; slots.inUse() < ConnectionSlots::kTotal; ++uid) {
        auto slot = slots.take(uid);
        ASSERT_NE(slot, nullptr);
        held.push_back(std::move(slot));
    }
    EXPECT_EQ(slots.take(3000), nullptr);
    held.clear();
    EXPECT_EQ(slots.inUse(), 0);
}

}  // namespace
