#include <gtest/gtest.h>

#include "device/frame_gate.h"

namespace qv::device {
namespace {

using namespace std::chrono_literals;
using Verdict = FrameGate::Verdict;

class FrameGateTest : public ::testing::Test {
protected:
    FrameGate::Clock::time_point now{std::chrono::hours(1)};
    FrameGate gate;
    std::int64_t captureTime = 1'000'000;

    Verdict tcp(bool keyframe) {
        return gate.admit({MediaRoute::Tcp, std::nullopt, captureTime += 16'000, keyframe});
    }
    Verdict udp(std::uint32_t number, bool keyframe) {
        return gate.admit({MediaRoute::Udp, number, captureTime += 16'000, keyframe});
    }
};

TEST_F(FrameGateTest, NewStreamWaitsForTheHostsKeyframeBeforeAsking) {
    gate.restart(now);
    EXPECT_EQ(tcp(false), Verdict::AwaitingKeyframe);
    EXPECT_FALSE(gate.requestDue(now + 999ms));
    // No keyframe within a second: ask, then at most once a second.
    EXPECT_TRUE(gate.requestDue(now + 1s));
    EXPECT_FALSE(gate.requestDue(now + 1999ms));
    EXPECT_TRUE(gate.requestDue(now + 2s));
    EXPECT_EQ(tcp(true), Verdict::Decode);
    EXPECT_EQ(tcp(false), Verdict::Decode);
    EXPECT_FALSE(gate.requestDue(now + 5s));
    EXPECT_EQ(gate.requests(), 2u);
}

TEST_F(FrameGateTest, MissingUdpFrameAsksAtOnceAndPassesOnlyAKeyframe) {
    gate.restart(now);
    gate.newUdpPath();
    EXPECT_EQ(udp(0, true), Verdict::Decode);
    EXPECT_EQ(udp(1, false), Verdict::Decode);
    EXPECT_FALSE(gate.requestDue(now));
    EXPECT_EQ(udp(3, false), Verdict::AwaitingKeyframe);  // frame 2 never completed
    EXPECT_TRUE(gate.requestDue(now + 10ms));
    EXPECT_EQ(udp(4, false), Verdict::AwaitingKeyframe);
    EXPECT_FALSE(gate.requestDue(now + 500ms));
    // Frame 2 completing now is too late for the decoder.
    EXPECT_EQ(udp(2, true), Verdict::Late);
    EXPECT_EQ(udp(5, true), Verdict::Decode);
    EXPECT_FALSE(gate.requestDue(now + 2s));
}

TEST_F(FrameGateTest, FirstUdpFrameMustBeNumberZero) {
    gate.restart(now);
    EXPECT_EQ(tcp(true), Verdict::Decode);
    gate.newUdpPath();
    EXPECT_EQ(udp(1, false), Verdict::AwaitingKeyframe);
    EXPECT_TRUE(gate.requestDue(now));
}

TEST_F(FrameGateTest, FrameNumbersWrapWithoutAGap) {
    gate.restart(now);
    EXPECT_EQ(udp(0xffff'fffe, true), Verdict::Decode);
    EXPECT_EQ(udp(0xffff'ffff, false), Verdict::Decode);
    EXPECT_EQ(udp(0, false), Verdict::Decode);
    EXPECT_EQ(udp(1, false), Verdict::Decode);
}

TEST_F(FrameGateTest, OlderFrameFromTheOtherPathIsLateAndCostsAKeyframe) {
    gate.restart(now);
    gate.newUdpPath();
    EXPECT_EQ(tcp(true), Verdict::Decode);
    const std::int64_t tcpTime = captureTime;
    EXPECT_EQ(udp(0, false), Verdict::Decode);
    // The same picture again (the host encodes a still picture once more) is fine.
    EXPECT_EQ(gate.admit({MediaRoute::Udp, 1, captureTime, false}), Verdict::Decode);
    EXPECT_EQ(gate.admit({MediaRoute::Tcp, std::nullopt, tcpTime + 1, false}), Verdict::Late);
    EXPECT_TRUE(gate.requestDue(now));
    EXPECT_EQ(udp(2, false), Verdict::AwaitingKeyframe);
}

TEST_F(FrameGateTest, DecoderErrorAsksAtOnceButKeepsTheSpacing) {
    gate.restart(now);
    EXPECT_EQ(tcp(false), Verdict::AwaitingKeyframe);
    EXPECT_TRUE(gate.requestDue(now + 1s));
    EXPECT_EQ(tcp(true), Verdict::Decode);
    gate.missed();
    EXPECT_FALSE(gate.requestDue(now + 1500ms));  // the last request is only 0.5 s old
    EXPECT_TRUE(gate.requestDue(now + 2s));
}

}  // namespace
}  // namespace qv::device
