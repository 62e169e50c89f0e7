// The conversion of captured float frames to 48 kHz stereo 16-bit PCM.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runner/audio/pcm_converter.h"

namespace qv {
namespace {

std::vector<std::int16_t> samplesOf(const QByteArray& bytes) {
    std::vector<std::int16_t> out;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
    return out;
}

TEST(PcmConverter, MonoAt44100BecomesStereoAt48000) {
    PcmConverter converter(1, 44100);
    std::vector<float> mono(4410);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * std::sin(2 * M_PI * 1000 * double(i) / 44100);
    QByteArray out;
    for (std::size_t at = 0; at < mono.size(); at += 441)  // in 10 ms packets
        converter.convert(mono.data() + at, 441, out);
    const auto samples = samplesOf(out);
    ASSERT_EQ(samples.size() % 2, 0u);
    const std::size_t frames = samples.size() / 2;
    EXPECT_NEAR(double(frames), 4410.0 * 48000 / 44100, 1.0);
    for (std::size_t i = 0; i < frames; ++i)
        ASSERT_EQ(samples[2 * i], samples[2 * i + 1]) << i;
    // Still the same tone: about 2 * 1000 * 0.1 zero crossings.
    int crossings = 0;
    for (std::size_t i = 1; i < frames; ++i)
        crossings += (samples[2 * i - 2] < 0) != (samples[2 * i] < 0);
    EXPECT_NEAR(crossings, 200, 2);
}

TEST(PcmConverter, AtTheOutputRateFramesPassThroughOneFrameLate) {
    PcmConverter converter(2, 48000);
    const float first[] = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
    const float second[] = {0.4f, -0.4f};
    QByteArray out;
    converter.convert(first, 3, out);
    converter.convert(second, 1, out);
    auto v = [](float x) { return static_cast<std::int16_t>(std::lround(x * 32767.0)); };
    EXPECT_EQ(samplesOf(out), (std::vector<std::int16_t>{0, 0, v(0.1f), v(-0.1f), v(0.2f), v(-0.2f),
                                                         v(0.3f), v(-0.3f)}));
}

TEST(PcmConverter, SilenceClampingAndRounding) {
    PcmConverter converter(2, 48000);
    QByteArray out;
    converter.convert(nullptr, 480, out);  // a packet of silence
    EXPECT_EQ(out, QByteArray(480 * 4, '\0'));

    const struct {
        float in;
        std::int16_t out;
    } cases[] = {
        {1.5f, 32767},      {-2.0f, -32767}, {1.0f, 32767},
        {-1.0f, -32767},    {0.25f, 8192},   {-0.25f, -8192},  // 8191.75: to the nearest
        {0.49f / 32767, 0},
    };
    for (const auto& c : cases) {
        PcmConverter fresh(1, 48000);
        QByteArray bytes;
        const float frames[] = {c.in, 0.0f};
        fresh.convert(frames, 2, bytes);  // the first output is the carried zero
        const auto samples = samplesOf(bytes);
        ASSERT_EQ(samples.size(), 4u);
        EXPECT_EQ(samples[2], c.out) << c.in;
        EXPECT_EQ(samples[3], c.out) << c.in;
    }
}

}  // namespace
}  // namespace qv
