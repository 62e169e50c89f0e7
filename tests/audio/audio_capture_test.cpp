// The runner's capture of what the PC plays, against a real PulseAudio
// server with a null sink as the default output: tones played with paplay
// come back as 48 kHz stereo chunks on the frames channel.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "runner/audio/audio_capture_channel.h"
#include "support/event_loop.h"
#include "support/qt_test_paths.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::runUntil;

class AudioCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startServer());
        qputenv("PULSE_SERVER", server.toUtf8());
    }
    void TearDown() override {
        capture.reset();
        stopServer();
    }

    // A server of this test's own; started again, it answers at the same address.
    void startServer() {
        QProcess start;
        start.start(qv::test::qSourcePath("scripts/start-pulseaudio.sh"), {folder.path()});
        ASSERT_TRUE(start.waitForFinished(20000));
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
        for (const QString& line : QString::fromUtf8(start.readAllStandardOutput()).split('\n')) {
            if (line.startsWith("PULSE_SERVER="))
                server = line.mid(13);
            if (line.startsWith("QV_PULSE_PID="))
                pid = line.mid(13).toInt();
        }
    }
    // Ends the server (also a stopped one) and waits until it is gone.
    void stopServer() {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        const QString stat = QStringLiteral("/proc/%1/stat").arg(pid);
        runUntil(
            [&] {
                QFile f(stat);
                return !f.open(QIODevice::ReadOnly) || f.readAll().contains(") Z ");
            },
            10s);
        pid = 0;
    }

    MethodResult call(const char* method) {
        return capture->methods().callRunner(QString::fromLatin1(method));
    }
    void listen() {
        capture->frames().listen(
            [this](const QVariant& event) { chunks.push_back(event.toByteArray()); });
    }
    // Runs a sound tool against this test's server.
    void run(const QString& program, const QStringList& arguments) {
        QProcess tool;
        tool.start(program, arguments);
        ASSERT_TRUE(runUntil([&] { return tool.state() == QProcess::NotRunning; }, 15s));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    // Plays a 1 kHz tone into `sink` without waiting for it to end.
    void playTone(QProcess& player, const QString& sink = QStringLiteral("test_sink")) {
        const QString wav = folder.filePath("tone.wav");
        run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "3", "sine", "1000",
                    "vol", "0.5"});
        player.start("paplay", {"--device=" + sink, wav});
        ASSERT_TRUE(player.waitForStarted());
    }
    // The left channel of everything captured so far.
    std::vector<std::int16_t> left() const {
        std::vector<std::int16_t> out;
        for (const QByteArray& c : chunks) {
            for (qsizetype i = 0; i + 3 < c.size(); i += 4)
                out.push_back(std::int16_t(quint8(c[i]) | (quint8(c[i + 1]) << 8)));
        }
        return out;
    }
    // The frequency of the loudest stretch, from its zero crossings.
    static double toneFrequency(const std::vector<std::int16_t>& samples) {
        int crossings = 0;
        std::size_t first = 0, last = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            if (std::abs(samples[i]) < 2000 && std::abs(samples[i - 1]) < 2000)
                continue;  // silence before or after the tone
            if ((samples[i - 1] < 0) != (samples[i] < 0)) {
                if (crossings == 0)
                    first = i;
                last = i;
                ++crossings;
            }
        }
        return crossings < 2 ? 0 : (crossings - 1) / 2.0 * 48000.0 / double(last - first);
    }

    QTemporaryDir folder;
    QString server;
    int pid = 0;
    std::vector<QByteArray> chunks;
    std::unique_ptr<AudioCaptureChannel> capture = std::make_unique<AudioCaptureChannel>();
};

TEST_F(AudioCaptureTest, ATonePlayedOnThePcArrivesAsStereoChunks) {
    listen();
    EXPECT_EQ(call("start").value, true);
    EXPECT_EQ(call("start").value, true);  // the same capture
    ASSERT_TRUE(runUntil([&] { return !chunks.empty(); }, 5s)) << "no sound arrived";
    QProcess player;
    playTone(player);
    ASSERT_TRUE(runUntil([&] { return left().size() > 48000; }, 10s));
    for (const QByteArray& c : chunks)
        ASSERT_TRUE(!c.isEmpty() && c.size() % 4 == 0) << c.size();
    const double frequency = toneFrequency(left());
    EXPECT_NEAR(frequency, 1000, 5);

    EXPECT_FALSE(call("stop").value.isValid());
    EXPECT_FALSE(capture->running());
    const std::size_t stopped = chunks.size();
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(chunks.size(), stopped);
    player.kill();
    player.waitForFinished();
}

TEST_F(AudioCaptureTest, CancellingKeepsCapturingAndListeningAgainGetsNewChunks) {
    listen();
    call("start");
    ASSERT_TRUE(runUntil([&] { return !chunks.empty(); }, 5s));
    capture->frames().cancel();
    chunks.clear();
    runUntil([] { return false; }, 100ms);
    EXPECT_TRUE(chunks.empty());
    EXPECT_TRUE(capture->running());
    listen();
    EXPECT_TRUE(runUntil([&] { return !chunks.empty(); }, 5s));
    EXPECT_EQ(call("checkPermission").value, "granted");
    EXPECT_EQ(call("record").kind, MethodResult::Kind::NotImplemented);
}

TEST_F(AudioCaptureTest, TheCaptureFollowsANewDefaultOutput) {
    listen();
    call("start");
    ASSERT_TRUE(runUntil([&] { return !chunks.empty(); }, 5s));
    run("pactl",
        {"load-module", "module-null-sink", "sink_name=headphones", "rate=44100", "channels=1"});
    run("pactl", {"set-default-sink", "headphones"});
    runUntil([] { return false; }, 300ms);
    chunks.clear();
    QProcess player;
    playTone(player, "headphones");
    ASSERT_TRUE(runUntil([&] { return left().size() > 48000; }, 10s));
    EXPECT_NEAR(toneFrequency(left()), 1000, 5);
    player.kill();
    player.waitForFinished();
}

// Start answers without a server, and the capture begins when one appears
// at the configured address, without another start.
TEST_F(AudioCaptureTest, ASoundServerThatComesLaterIsCaptured) {
    stopServer();
    listen();
    EXPECT_EQ(call("start").value, true);
    runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(chunks.empty());
    EXPECT_TRUE(capture->running());
    ASSERT_NO_FATAL_FAILURE(startServer());
    EXPECT_TRUE(runUntil([&] { return !chunks.empty(); }, 3s));
}

// A server that accepts the connection and then answers nothing (stopped
// with SIGSTOP) holds the capture's waits; stopping and going away do not
// wait for them, and a later start captures once the server answers.
TEST_F(AudioCaptureTest, StoppingNeverWaitsForAHungServer) {
    ::kill(pid, SIGSTOP);
    listen();
    call("start");
    runUntil([] { return false; }, 300ms);  // waiting for the server's answer
    QElapsedTimer timer;
    timer.start();
    call("stop");
    EXPECT_LT(timer.elapsed(), 100);
    EXPECT_FALSE(capture->running());

    call("start");
    runUntil([] { return false; }, 300ms);
    timer.restart();
    capture.reset();
    EXPECT_LT(timer.elapsed(), 500) << "the channel went away with its thread still waiting";

    ::kill(pid, SIGCONT);
    capture = std::make_unique<AudioCaptureChannel>();
    listen();
    call("start");
    EXPECT_TRUE(runUntil([&] { return !chunks.empty(); }, 5s));
}

}  // namespace
}  // namespace qv
