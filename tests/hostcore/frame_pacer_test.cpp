// The pacing rule on explicit times: frames arrive, wait for credit, are
// encoded (taking no time here); a newer frame replaces one still waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame_pacer.h"

namespace {

constexpr int64_t kInterval = 16'667;  // 60 fps

struct Encoded {
    int64_t arrival;
    int64_t at;
};

std::vector<Encoded> pace(const std::vector<int64_t>& arrivals, int64_t interval = kInterval) {
    qvhc::FramePacer pacer(arrivals.front(), interval);
    std::vector<Encoded> out;
    for (size_t i = 0; i < arrivals.size(); ++i) {
        int64_t t = arrivals[i];
        for (int64_t wait = pacer.waitUs(t, interval); wait > 0; wait = pacer.waitUs(t, interval)) {
            if (i + 1 < arrivals.size() && arrivals[i + 1] <= t + wait) {
                t = arrivals[++i];
            } else {
                t += wait;
            }
        }
        pacer.spend(interval);
        out.push_back({arrivals[i], t});
    }
    return out;
}

// A source at `interval` whose frame n is `late[n % late.size()]` behind its rhythm.
std::vector<int64_t> onRhythm(int frames, const std::vector<int64_t>& late,
                              int64_t interval = kInterval) {
    std::vector<int64_t> arrivals;
    for (int n = 0; n < frames; ++n) {
        arrivals.push_back(1'000'000 + n * interval + late[size_t(n) % late.size()]);
    }
    return arrivals;
}

}  // namespace

TEST(FramePacer, FramesOnTheSessionsRhythmNeverWaitAfterALateOne) {
    // Frame 1 of every 30 is late: with room for half an interval only, the
    // 10 ms and 14 ms cases left every later frame waiting the same 1.7 ms
    // and 5.7 ms for good.
    for (const int64_t late : {0, 3'000, 10'000, 14'000, 24'000}) {
        SCOPED_TRACE("late by " + std::to_string(late) + " us");
        std::vector<int64_t> pattern(30, 0);
        pattern[1] = late;
        pattern[7] = late / 2;
        for (const Encoded& e : pace(onRhythm(600, pattern))) {
            ASSERT_EQ(e.at, e.arrival) << "frame that arrived at " << e.arrival;
        }
    }
}

TEST(FramePacer, AFasterSourceIsHeldToTheRateWithoutAStartBurst) {
    for (const int64_t sourceInterval : {kInterval / 2, kInterval / 3, kInterval * 9 / 10}) {
        SCOPED_TRACE("source every " + std::to_string(sourceInterval) + " us");
        // Two seconds, an idle second, two more.
        std::vector<int64_t> arrivals = onRhythm(int(2'000'000 / sourceInterval), {0}, sourceInterval);
        for (int64_t t = arrivals.back() + 1'000'000, end = t + 2'000'000; t < end; t += sourceInterval) {
            arrivals.push_back(t);
        }
        const auto encoded = pace(arrivals);
        ASSERT_GE(encoded.size(), 2u);
        EXPECT_GE(encoded[1].at - encoded[0].at, kInterval);
        // In any span, at most one frame per interval plus the bucket's
        // two and a half; over the whole run, the rate itself.
        for (size_t i = 0; i < encoded.size(); ++i) {
            for (size_t j = i + 1; j < encoded.size(); ++j) {
                const int64_t span = encoded[j].at - encoded[i].at;
                ASSERT_LE(int64_t(j - i), span / kInterval + 2) << "frames " << i << " to " << j;
            }
        }
        const auto inFirstSecond = std::count_if(encoded.begin(), encoded.end(), [&](const Encoded& e) {
            return e.at < arrivals.front() + 1'000'000;
        });
        EXPECT_NEAR(double(inFirstSecond), 60.0, 1.0);
    }
}
