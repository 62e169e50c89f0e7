// The sound of the PC for listening devices: formats, Opus or PCM per
// listener, one capture for all, over real sockets. The runner's capture is a
// script on its two channels; the Opus library is the real one (or missing).
#include <gtest/gtest.h>

#include "app/audio/audio_pipeline.h"
#include "app/util/event_channel.h"
#include "app/util/method_channel.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"
#include "support/fixed_key_host.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::onDevice;
using test::runUntil;

class AudioPipelineTest : public test::FixedKeyHostTest {
protected:
    explicit AudioPipelineTest(QString codecPath = {}) : codecs(std::move(codecPath)) {}

    void SetUp() override {
        FixedKeyHostTest::SetUp();
        capture.setRunnerHandler([this](const QString& method, const QVariant&) {
            calls << method;
            return MethodResult::of(method == "start" ? QVariant(startAnswer) : QVariant());
        });
        frames.setStreamHandler(
            {[this](EventChannel::Sink s) { sink = std::move(s); }, [this] { sink = {}; }});
        server.setMessageHandler([this](ControlConnection& c, const ControlMessage& m) {
            if (m.type == msg::kAudioStart)
                pipeline.handleStart(c, m);
            if (m.type == msg::kAudioStop)
                pipeline.handleStop(c);
        });
        QObject::connect(&server, &HostServer::connectionClosed, &pipeline,
                         [this](ControlConnection& c) { pipeline.leave(c); });
    }

    // Asks for sound and returns the six format bytes.
    Bytes listen(device::DeviceConnection& d, std::string_view request) {
        return onDevice([&] {
            d.sendMessage(msg::kAudioStart, asBytes(request));
            while (auto m = d.receiveMessage(3s)) {
                if (m->type == msg::kAudioFormat)
                    return Bytes(m->payload.span().begin(), m->payload.span().end());
            }
            return Bytes{};
        });
    }
    // What the device receives as audio data within a moment.
    std::vector<Bytes> received(device::DeviceConnection& d, std::size_t expected) {
        return onDevice([&] {
            std::vector<Bytes> data;
            while (data.size() < expected) {
                std::optional<ControlMessage> m;
                try {
                    m = d.receiveMessage(300ms);
                } catch (const ProtocolError&) {  // nothing more within the time
                    break;
                }
                if (!m)
                    break;
                if (m->type == msg::kAudioData)
                    data.emplace_back(m->payload.span().begin(), m->payload.span().end());
            }
            return data;
        });
    }
    void play(const QByteArray& block) {
        ASSERT_TRUE(sink);
        sink(block);
    }

    CodecLibrary codecs;
    MethodChannel capture{kAudioCaptureChannel};
    EventChannel frames{kAudioFramesChannel};
    EventChannel::Sink sink;
    QStringList calls;
    bool startAnswer = true;
    AudioPipeline pipeline{codecs, &capture, &frames};
};

QByteArray tone(std::size_t bytes) {
    QByteArray block(qsizetype(bytes), '\0');
    for (qsizetype i = 0; i + 1 < block.size(); i += 2)
        block[i + 1] = char((i / 4) % 48 < 24 ? 0x20 : 0xE0);  // a square wave, 1 kHz
    return block;
}

TEST_F(AudioPipelineTest, OpusAndPcmListenersShareOneCapture) {
    auto opusDevice = connectDevice("127.0.0.1", "opus");
    auto pcmDevice = connectDevice("127.0.0.1", "pcm");
    EXPECT_EQ(listen(opusDevice, R"({"codecs":["opus"]})"),
              (Bytes{0x80, 0xBB, 0x00, 0x00, 0x02, 0x01}));
    EXPECT_EQ(listen(pcmDevice, ""), (Bytes{0x80, 0xBB, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_EQ(calls, QStringList({"start"}));  // one capture for both
    ASSERT_TRUE(pipeline.capturing());

    // 3000 bytes: one 10 ms Opus packet; 1080 bytes wait for the next block.
    play(tone(3000));
    const auto pcm = received(pcmDevice, 1);
    ASSERT_EQ(pcm.size(), 1u);
    EXPECT_EQ(pcm[0].size(), 3000u);
    EXPECT_EQ(received(opusDevice, 1).size(), 1u);
    play(tone(840));  // 1080 + 840 = 1920: the second packet
    EXPECT_EQ(received(opusDevice, 2).size(), 1u);
    EXPECT_EQ(received(pcmDevice, 1).size(), 1u);
    play(tone(100));
    EXPECT_EQ(received(opusDevice, 1).size(), 0u);

    // The capture goes with the last listener, not before.
    onDevice([&] { opusDevice.sendMessage(msg::kAudioStop); });
    ASSERT_TRUE(runUntil([&] { return pipeline.listenerCount() == 1; }));
    EXPECT_TRUE(pipeline.capturing());
    onDevice([&] { pcmDevice.sendMessage(msg::kAudioStop); });
    ASSERT_TRUE(runUntil([&] { return !pipeline.capturing(); }));
    EXPECT_EQ(calls.last(), "stop");
    EXPECT_FALSE(sink);  // the subscription was cancelled
}

TEST_F(AudioPipelineTest, ALeavingConnectionStopsTheCaptureItHeld) {
    {
        auto d = connectDevice();
        listen(d, R"({"codecs":["pcm"]})");
        ASSERT_TRUE(pipeline.capturing());
    }
    ASSERT_TRUE(runUntil([&] { return !pipeline.capturing(); }));
    EXPECT_EQ(calls, QStringList({"start", "stop"}));
}

TEST_F(AudioPipelineTest, ARunnerThatCannotCaptureIsToldToStop) {
    startAnswer = false;
    auto d = connectDevice();
    EXPECT_EQ(listen(d, "{}").size(), 6u);
    EXPECT_EQ(calls, QStringList({"start", "stop"}));
    EXPECT_FALSE(pipeline.capturing());
    EXPECT_EQ(pipeline.listenerCount(), 1u);  // it waits for a later request
}

class AudioWithoutOpusTest : public AudioPipelineTest {
protected:
    AudioWithoutOpusTest() : AudioPipelineTest(QStringLiteral("/nonexistent/libqv_opus.so")) {}
};

TEST_F(AudioWithoutOpusTest, OpusIsAskedForAndPcmFollows) {
    auto d = connectDevice();
    EXPECT_EQ(listen(d, R"({"codecs":["opus"]})"), (Bytes{0x80, 0xBB, 0x00, 0x00, 0x02, 0x00}));
    play(tone(1920));
    const auto data = received(d, 1);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].size(), 1920u);
}

}  // namespace
}  // namespace qv
