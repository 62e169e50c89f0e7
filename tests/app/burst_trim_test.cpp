#include "app/connection/burst_trim.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(BurstTrim, FreedMemoryGoesBackOnceAfterABurstHasEnded) {
    const struct {
        const char* what;
        int attempts;
        std::chrono::milliseconds quietFor;
        int trims;
    } cases[] = {
        {"a burst, then quiet", BurstTrim::kBurst, 2000ms, 1},
        {"a burst still going on", BurstTrim::kBurst, 1999ms, 0},
        {"a few attempts, then quiet", BurstTrim::kBurst - 1, 5000ms, 0},
    };
    for (const auto& c : cases) {
        test::ManualClock clock;
        int trims = 0;
        BurstTrim trim(clock, [&] { ++trims; });
        for (int i = 0; i < c.attempts; ++i)
            trim.attempt();
        clock.advance(c.quietFor);
        trim.check();
        trim.check();
        EXPECT_EQ(trims, c.trims) << c.what;
    }
}

TEST(BurstTrim, AQuietSpellStartsTheCountAfresh) {
    test::ManualClock clock;
    int trims = 0;
    BurstTrim trim(clock, [&] { ++trims; });
    for (int i = 0; i < BurstTrim::kBurst - 1; ++i)
        trim.attempt();
    clock.advance(3s);
    trim.check();
    EXPECT_FALSE(trim.counting());
    trim.attempt();
    clock.advance(3s);
    trim.check();
    EXPECT_EQ(trims, 0);
}

}  // namespace
}  // namespace qv
