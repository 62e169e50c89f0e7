// A device hears what the PC plays: the real host with its own PulseAudio,
// a tone played into the default output with paplay, and the device command
// line listening as Opus and as PCM at once. What was heard is measured with
// sox, not with our own code.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QRegularExpression>
#include <cmath>

#include "support/event_loop.h"
#include "support/headless_host.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::HeadlessHost;
using test::kDevice;
using test::UserFolders;

struct Heard {
    double frequency = 0;
    double rms = 0;
};

// sox's own reading of the left channel for one second, after the first half
// second (its frequency estimate holds for one channel only).
Heard measure(const QString& wav) {
    QProcess sox;
    sox.start("sox", {wav, "-n", "remix", "1", "trim", "0.5", "1", "stat"});
    sox.waitForFinished(10000);
    const QString text = QString::fromUtf8(sox.readAllStandardError());
    auto value = [&](const char* name) {
        const auto m = QRegularExpression(QString(name) + ":\\s+(-?[0-9.]+)").match(text);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    return {value("Rough\\s+frequency"), value("RMS\\s+amplitude")};
}

class AudioEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        QProcess start;
        start.start(QStringLiteral(QV_SOURCE_DIR "/scripts/start-pulseaudio.sh"),
                    {folders.dir.filePath("pulse")});
        ASSERT_TRUE(start.waitForFinished(20000));
        ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
        QProcessEnvironment env = folders.environment(port);
        for (const QString& line : QString::fromUtf8(start.readAllStandardOutput()).split('\n')) {
            if (line.startsWith("PULSE_SERVER="))
                env.insert("PULSE_SERVER", line.mid(13));
            if (line.startsWith("QV_PULSE_PID="))
                pulsePid = line.mid(13).toInt();
        }
        host = std::make_unique<HeadlessHost>(env);
        ASSERT_TRUE(host->waitForOutput("on TCP port")) << host->output.toStdString();
        test::pairDevice(*host, port, folders.dir.filePath("device"));
    }
    void TearDown() override {
        host.reset();
        if (pulsePid > 0)
            ::kill(pulsePid, SIGTERM);
    }
    void startProgram(QProcess& p, const QString& program, const QStringList& arguments) {
        QProcessEnvironment env = host->environment();
        env.insert("QUORLAVEN_DEVICE_HOME", folders.dir.filePath("device"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        ASSERT_TRUE(p.waitForStarted());
    }

    quint16 port = test::freePort();
    UserFolders folders;
    int pulsePid = 0;
    std::unique_ptr<HeadlessHost> host;
};

TEST_F(AudioEndToEnd, ATonePlayedOnThePcIsHeardAsOpusAndAsPcm) {
    const QString tone = folders.dir.filePath("tone.wav");
    ASSERT_EQ(QProcess::execute("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth",
                                        "8", "sine", "1000", "vol", "0.5"}),
              0);
    QProcess player, opus, pcm;
    startProgram(player, "paplay", {tone});
    test::runUntil([] { return false; }, 500ms);  // the tone is playing
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    const QString opusWav = folders.dir.filePath("opus.wav");
    const QString pcmWav = folders.dir.filePath("pcm.wav");
    startProgram(opus, kDevice, {"listen", address, "--seconds", "4", "--wav", opusWav});
    startProgram(pcm, kDevice, {"listen", address, "--seconds", "4", "--wav", pcmWav, "--pcm"});
    ASSERT_TRUE(test::runUntil(
        [&] { return opus.state() == QProcess::NotRunning && pcm.state() == QProcess::NotRunning; },
        20s));
    const QString opusOutput = QString::fromUtf8(opus.readAll());
    const QString pcmOutput = QString::fromUtf8(pcm.readAll());
    ASSERT_EQ(opus.exitCode(), 0) << opusOutput.toStdString();
    ASSERT_EQ(pcm.exitCode(), 0) << pcmOutput.toStdString();
    EXPECT_TRUE(opusOutput.contains("Opus")) << opusOutput.toStdString();
    EXPECT_TRUE(pcmOutput.contains("PCM")) << pcmOutput.toStdString();

    const Heard played = measure(tone);
    for (const QString& wav : {opusWav, pcmWav}) {
        const Heard heard = measure(wav);
        SCOPED_TRACE(wav.toStdString());
        EXPECT_NEAR(heard.frequency, 1000, 5);
        ASSERT_GT(heard.rms, 0);
        EXPECT_NEAR(20 * std::log10(heard.rms / played.rms), 0, 3) << heard.rms << " " << played.rms;
    }
    player.kill();
    player.waitForFinished();
}

}  // namespace
}  // namespace qv
