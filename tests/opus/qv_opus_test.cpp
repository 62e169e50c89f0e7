/*
 * Drives the C interface of the Opus wrapper as a client would: handles are created, fed
 * interleaved 16-bit PCM in 10 ms frames, and destroyed. The tests cover silence, refused
 * arguments, decoding without a packet, and a stereo tone that goes through encoder and decoder
 * and is then measured by two helpers. The last test reads the built library's symbol table
 * instead of calling it. Handles are made inside each test that needs them, so no codec state
 * passes from one test to another.
 */
#include "qv_opus.h"

#include "support/run_command.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Releases the handle on every way out of a test, including the early return of a failed ASSERT.
// Decoder handles go through the encoder's destroy function too, so this depends on either
// function accepting both kinds.
struct HandleDeleter {
    void operator()(qv_opus_handle* h) const { qv_opus_enc_destroy(h); }
};
using Handle = std::unique_ptr<qv_opus_handle, HandleDeleter>;

constexpr int kRate = 48000;
// Counted per channel: a stereo buffer needs kFrame * 2 = 960 values.
constexpr int kFrame = 480;  // 10 ms

TEST(QvOpus, SilenceEncodesToAFewBytes) {
    Handle encoder(qv_opus_enc_create(kRate, 2, 128000));
    ASSERT_TRUE(encoder);
    std::vector<int16_t> silence(kFrame * 2, 0);
    uint8_t packet[1500];
    int32_t length = 0;
    // length is overwritten on each pass, so the limits below apply to the fifth packet, after the
    // encoder has had four frames to settle.
    for (int i = 0; i < 5; ++i) {
        length = qv_opus_encode(encoder.get(), silence.data(), kFrame, packet, sizeof packet);
    }
    EXPECT_GT(length, 0);
    EXPECT_LE(length, 10);
}

TEST(QvOpus, RefusalsAndNullHandles) {
    EXPECT_EQ(qv_opus_enc_create(44100, 2, 128000), nullptr);
    EXPECT_EQ(qv_opus_enc_create(kRate, 3, 128000), nullptr);
    EXPECT_EQ(qv_opus_dec_create(44100, 2), nullptr);

    Handle encoder(qv_opus_enc_create(kRate, 2, 128000));
    std::vector<int16_t> pcm(kFrame * 2, 0);
    uint8_t packet[1500];
    // Each call spoils one argument and keeps the others usable, so a wrong result points to that
    // argument.
    EXPECT_EQ(qv_opus_encode(nullptr, pcm.data(), kFrame, packet, sizeof packet), -1);
    EXPECT_EQ(qv_opus_encode(encoder.get(), nullptr, kFrame, packet, sizeof packet), -1);
    EXPECT_EQ(qv_opus_encode(encoder.get(), pcm.data(), kFrame, nullptr, sizeof packet), -1);
    // libopus's own code for a frame size it does not take.
    EXPECT_EQ(qv_opus_encode(encoder.get(), pcm.data(), 100, packet, sizeof packet), -1);
    EXPECT_EQ(qv_opus_decode(nullptr, packet, 3, pcm.data(), kFrame), -1);

    // There is no result to compare here: these calls pass by returning without a crash.
    qv_opus_enc_destroy(nullptr);
    qv_opus_dec_destroy(nullptr);
    // One destroy function serves both kinds of handle.
    qv_opus_dec_destroy(qv_opus_enc_create(kRate, 2, 64000));
    qv_opus_enc_destroy(qv_opus_dec_create(kRate, 2));
}

TEST(QvOpus, LostPacketIsConcealedWithAFullFrame) {
    Handle decoder(qv_opus_dec_create(kRate, 2));
    ASSERT_TRUE(decoder);
    std::vector<int16_t> pcm(kFrame * 2);
    // The return value counts samples per channel, so a full stereo frame is 480, not 960.
    EXPECT_EQ(qv_opus_decode(decoder.get(), nullptr, 0, pcm.data(), kFrame), kFrame);
    const uint8_t ignored[4] = {1, 2, 3, 4};
    // A negative length alone marks the packet as lost, even though the pointer is not null.
    EXPECT_EQ(qv_opus_decode(decoder.get(), ignored, -5, pcm.data(), kFrame), kFrame);
}

// Zero crossings per second / 2, over one channel of interleaved stereo.
double frequency(const std::vector<int16_t>& pcm, int channel) {
    int crossings = 0;
    const std::size_t frames = pcm.size() / 2;
    for (std::size_t i = 1; i < frames; ++i) {
        // A sine changes sign twice per period: 1 kHz over 0.9 s gives about 1800 crossings, and
        // 1800 / 2 / 0.9 = 1000. Zero counts as non-negative, so a sample of exactly 0 between the
        // two signs adds one crossing, not two.
        if ((pcm[2 * (i - 1) + channel] < 0) != (pcm[2 * i + channel] < 0))
            ++crossings;
    }
    return crossings / 2.0 / (double(frames) / kRate);
}

// Needs at least one stereo frame, as it divides by the frame count. The sum is a double because
// tens of thousands of squares of up to 2^30 would overflow an int.
double rms(const std::vector<int16_t>& pcm, int channel) {
    double sum = 0;
    const std::size_t frames = pcm.size() / 2;
    for (std::size_t i = 0; i < frames; ++i)
        sum += double(pcm[2 * i + channel]) * pcm[2 * i + channel];
    return std::sqrt(sum / double(frames));
}

// Left 1 kHz, right 2 kHz: a mixed-up channel count or frame size shows as a
// wrong pitch or level on one side.
TEST(QvOpus, SineRoundTripKeepsPitchAndLevelPerChannel) {
    Handle encoder(qv_opus_enc_create(kRate, 2, 128000));
    Handle decoder(qv_opus_dec_create(kRate, 2));
    ASSERT_TRUE(encoder && decoder);
    const double amplitude = 12000;
    std::vector<int16_t> decoded;
    for (int frame = 0; frame < 100; ++frame) {  // one second
        std::vector<int16_t> pcm(kFrame * 2);
        for (int i = 0; i < kFrame; ++i) {
            const double t = double(frame * kFrame + i) / kRate;
            pcm[2 * i] = int16_t(amplitude * std::sin(2 * M_PI * 1000 * t));
            pcm[2 * i + 1] = int16_t(amplitude * std::sin(2 * M_PI * 2000 * t));
        }
        uint8_t packet[1500];
        const int32_t length =
            qv_opus_encode(encoder.get(), pcm.data(), kFrame, packet, sizeof packet);
        ASSERT_GT(length, 0);
        std::vector<int16_t> out(kFrame * 2);
        ASSERT_EQ(qv_opus_decode(decoder.get(), packet, length, out.data(), kFrame), kFrame);
        // Frames 10 to 99 are kept, which is 43200 samples per channel or 0.9 s.
        if (frame >= 10)
            decoded.insert(decoded.end(), out.begin(), out.end());  // past the start-up
    }
    EXPECT_NEAR(frequency(decoded, 0), 1000, 10);
    EXPECT_NEAR(frequency(decoded, 1), 2000, 20);
    // A sine of amplitude 12000 has an RMS of about 8485; the tolerance is 1200 either way.
    EXPECT_NEAR(rms(decoded, 0), amplitude / std::sqrt(2.0), amplitude * 0.1);
    EXPECT_NEAR(rms(decoded, 1), amplitude / std::sqrt(2.0), amplitude * 0.1);
}

}  // namespace

namespace {

TEST(QvOpus, OnlyTheSixFunctionsAreExported) {
    // -D reads the dynamic symbols, and --defined-only leaves out those the library imports.
    const auto nm =
        qv::test::runCommand("nm -D --defined-only " + qv::test::binPath("libqv_opus.so"));
    ASSERT_EQ(nm.exitCode, 0);
    std::vector<std::string> exported;
    std::size_t start = 0;
    for (std::size_t end; (end = nm.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = nm.output.substr(start, end - start);
        // The name follows the last space of the line. Without a space, rfind gives npos, and npos
        // + 1 wraps to 0, which keeps the whole line.
        exported.push_back(line.substr(line.rfind(' ') + 1));
    }
    // Makes the order of nm's output irrelevant. The expected list must itself be in byte order,
    // where '_' comes before 'o': qv_opus_dec_destroy stands before qv_opus_decode.
    std::sort(exported.begin(), exported.end());
    const std::vector<std::string> expected = {"qv_opus_dec_create",  "qv_opus_dec_destroy",
                                               "qv_opus_decode",      "qv_opus_enc_create",
                                               "qv_opus_enc_destroy", "qv_opus_encode"};
    EXPECT_EQ(exported, expected);
}

}  // namespace
