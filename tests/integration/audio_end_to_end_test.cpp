// A device hears what the PC plays: the real host with its own PulseAudio,
// a tone played into the default output with paplay, and the device command
// line listening as Opus and as PCM at once. What was heard is measured with
// sox, not with our own code.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>

#include "support/event_loop.h"
#include "support/headless_host.h"
#include "support/qt_test_paths.h"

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
// second of sound (its frequency estimate holds for one channel only).
Heard measure(const QString& wav) {
    QProcess sox;
    sox.start("sox",
              {wav, "-n", "remix", "1", "silence", "1", "0.01", "1%", "trim", "0.5", "1", "stat"});
    sox.waitForFinished(10000);
    const QString text = QString::fromUtf8(sox.readAllStandardError());
    auto value = [&](const char* name) {
        const auto m = QRegularExpression(QString(name) + ":\\s+(-?[0-9.]+)").match(text);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    return {value("Rough\\s+frequency"), value("RMS\\s+amplitude")};
}

// A sound server of a test's own (scripts/start-pulseaudio.sh), stopped with the object.
struct PrivatePulse {
    explicit PrivatePulse(const QString& folder) : folder(folder) { start(); }
    ~PrivatePulse() { stop(); }
    void start() {
        QProcess start;
        start.start(qv::test::qSourcePath("scripts/start-pulseaudio.sh"), {folder});
        start.waitForFinished(20000);
        error = QString::fromUtf8(start.readAllStandardError());
        for (const QString& line : QString::fromUtf8(start.readAllStandardOutput()).split('\n')) {
            if (line.startsWith("PULSE_SERVER="))
                server = line.mid(13);
            if (line.startsWith("QV_PULSE_PID="))
                pid = line.mid(13).toInt();
        }
    }
    // Ends the server and waits until it is gone; start() brings it back at
    // the same address.
    void stop() {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        const QString stat = QStringLiteral("/proc/%1/stat").arg(pid);
        test::runUntil(
            [&] {
                QFile f(stat);
                return !f.open(QIODevice::ReadOnly) || f.readAll().contains(") Z ");
            },
            10s);
        pid = 0;
    }
    QString folder;
    QString server;
    QString error;
    int pid = 0;
};

class AudioEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(pc.server.isEmpty()) << pc.error.toStdString();
        QProcessEnvironment env = folders.environment(port);
        env.insert("PULSE_SERVER", pc.server);
        env.insert("QVHC_CAPTURE", "synthetic");  // a picture without an X display
        host = std::make_unique<HeadlessHost>(env);
        ASSERT_TRUE(host->waitForOutput("on TCP port")) << host->output.toStdString();
        test::pairDevice(*host, port, folders.dir.filePath("device"));
    }
    void TearDown() override { host.reset(); }
    void startProgram(QProcess& p, const QString& program, const QStringList& arguments,
                      const QString& pulseServer = {}) {
        QProcessEnvironment env = host->environment();
        if (!pulseServer.isEmpty())
            env.insert("PULSE_SERVER", pulseServer);
        env.insert("QUORLAVEN_DEVICE_HOME", folders.dir.filePath("device"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        ASSERT_TRUE(p.waitForStarted());
    }

    // Starts playing a 1 kHz tone on the PC for eight seconds.
    QString playTone(QProcess& player) {
        const QString tone = folders.dir.filePath("tone.wav");
        EXPECT_EQ(QProcess::execute("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", tone,
                                            "synth", "8", "sine", "1000", "vol", "0.5"}),
                  0);
        startProgram(player, "paplay", {tone});
        test::runUntil([] { return false; }, 500ms);  // the tone is playing
        return tone;
    }

    quint16 port = test::freePort();
    UserFolders folders;
    PrivatePulse pc{folders.dir.filePath("pc-sound")};
    std::unique_ptr<HeadlessHost> host;
};

TEST_F(AudioEndToEnd, ATonePlayedOnThePcIsHeardAsOpusAndAsPcm) {
    QProcess player, opus, pcm;
    const QString tone = playTone(player);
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
        EXPECT_NEAR(20 * std::log10(heard.rms / played.rms), 0, 3)
            << heard.rms << " " << played.rms;
    }
    player.kill();
    player.waitForFinished();
}

// The device's viewer plays the sound on its own output (a second sound
// server here), where a recorder hears the tone.
TEST_F(AudioEndToEnd, TheViewerPlaysTheSoundNextToThePicture) {
    PrivatePulse device(folders.dir.filePath("device-sound"));
    ASSERT_FALSE(device.server.isEmpty()) << device.error.toStdString();
    QProcess player, recorder, viewer;
    const QString tone = playTone(player);
    const QString heardWav = folders.dir.filePath("speaker.wav");
    startProgram(recorder, "parecord",
                 {"--device=test_sink.monitor", "--file-format=wav", heardWav}, device.server);
    startProgram(viewer, kDevice,
                 {"view", QStringLiteral("127.0.0.1:%1").arg(port), "--seconds", "4", "--audio"},
                 device.server);
    ASSERT_TRUE(test::runUntil([&] { return viewer.state() == QProcess::NotRunning; }, 20s));
    const QString output = QString::fromUtf8(viewer.readAll());
    EXPECT_EQ(viewer.exitCode(), 0) << output.toStdString();
    recorder.terminate();  // parecord finishes its file on SIGTERM
    ASSERT_TRUE(recorder.waitForFinished(5000));

    const Heard heard = measure(heardWav);
    EXPECT_NEAR(heard.frequency, 1000, 5) << output.toStdString();
    EXPECT_NEAR(20 * std::log10(heard.rms / measure(tone).rms), 0, 3);
    player.kill();
    player.waitForFinished();
}

// The sound server restarts while a device listens: the host captures it
// again by itself, and a second device that joins as the server comes back
// hears the tone within its three seconds (the first one keeps the capture
// wanted, so the second one's arrival starts nothing).
TEST_F(AudioEndToEnd, TheSoundComesBackAfterTheServerRestarts) {
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    QProcess player, staying, joining;
    playTone(player);
    startProgram(staying, kDevice,
                 {"listen", address, "--seconds", "15", "--wav", folders.dir.filePath("a.wav")});
    test::runUntil([] { return false; }, 1500ms);  // the capture runs
    pc.stop();
    player.waitForFinished(5000);
    pc.start();
    ASSERT_FALSE(pc.server.isEmpty()) << pc.error.toStdString();
    QProcess again;
    playTone(again);
    const QString heardWav = folders.dir.filePath("after-restart.wav");
    startProgram(joining, kDevice, {"listen", address, "--seconds", "3", "--wav", heardWav});
    ASSERT_TRUE(test::runUntil([&] { return joining.state() == QProcess::NotRunning; }, 20s));
    const QString output = QString::fromUtf8(joining.readAll());
    ASSERT_EQ(joining.exitCode(), 0) << output.toStdString();
    const Heard heard = measure(heardWav);
    EXPECT_NEAR(heard.frequency, 1000, 5) << output.toStdString();
    EXPECT_GT(heard.rms, 0.1);
    EXPECT_EQ(staying.state(), QProcess::Running) << "the first device kept listening";
    for (QProcess* p : {&staying, &again}) {
        p->kill();
        p->waitForFinished();
    }
}

}  // namespace
}  // namespace qv
