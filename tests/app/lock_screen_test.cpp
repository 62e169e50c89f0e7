// The lock state, the stream controller's lock monitor and unlock requests,
// over real sockets with the library's lock answers scripted.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "app/machine/lock_state.h"
#include "app/machine/unlock_requests.h"
#include "app/stream_host_test.h"
#include "protocol/message_type.h"
#include "protocol/protocol_error.h"
#include "support/logind_stand_in.h"
#include "support/manual_clock.h"
#include "support/qt_test_paths.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::onDevice;
using test::runUntil;
using test::Script;

void setSessionLocked(bool locked) {
    Script::fn<void (*)(const char*, std::int32_t, const char*)>("script_set_standing_result")(
        "qvhc_session_locked", locked ? 1 : 0, "");
}

QString readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

TEST(LockStateTest, AsksForTheServiceStatusAtMostEveryFifteenSecondsAndLogsChanges) {
    QTemporaryDir dir;
    DiagnosticLog log(QStringLiteral("lockscreen.log"), dir.path());
    test::ManualClock clock;
    bool locked = true;
    std::optional<QString> status = QStringLiteral("ready");
    int asked = 0;
    LockState state({[&] { return locked; },
                     [&] {
                         ++asked;
                         return status;
                     }},
                    clock, log);

    EXPECT_TRUE(state.evaluate());
    status = QStringLiteral("stopped");
    clock.advance(15s);
    EXPECT_TRUE(state.evaluate()) << "a status 15 s old is still used";
    EXPECT_EQ(asked, 1);
    clock.advance(1ms);
    EXPECT_FALSE(state.evaluate()) << "the stopped service cannot unlock";
    EXPECT_EQ(asked, 2);

    // A failed call gives no status, asked again at every evaluation.
    status.reset();
    clock.advance(16s);
    EXPECT_FALSE(state.evaluate());
    EXPECT_FALSE(state.evaluate());
    EXPECT_EQ(asked, 4);
    locked = false;
    status = QStringLiteral("outdated");
    EXPECT_FALSE(state.evaluate());

    const QStringList lines = readAll(log.filePath()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << readAll(log.filePath()).toStdString();
    EXPECT_TRUE(lines[0].endsWith("locked true, lock screen service ready"));
    EXPECT_TRUE(lines[1].endsWith("locked true, lock screen service stopped"));
    EXPECT_TRUE(lines[2].endsWith("locked true, lock screen service ?"));
    EXPECT_TRUE(lines[3].endsWith("locked false, lock screen service outdated"));
}

class LockScreenTest : public test::StreamHostTest {
protected:
    explicit LockScreenTest(QString library = test::kScripted)
        : StreamHostTest(std::move(library),
                         StreamController::Hooks{{}, {}, [this] { return lockState.evaluate(); }}) {}

    void SetUp() override {
        Script::reset();
        setSessionLocked(false);
        StreamHostTest::SetUp();
        stream.setLockPollInterval(20ms);
        unlock.setPollInterval(10ms);
        server.setMessageHandler(
            [this](ControlConnection& c, const ControlMessage& m) { lockDispatcher.dispatch(c, m); });
    }

    // Messages until one of `type` arrives; that one is last.
    std::vector<ControlMessage> until(device::DeviceConnection& d, std::uint8_t type) {
        return onDevice([&] {
            std::vector<ControlMessage> got;
            while (auto m = d.receiveMessage(3s)) {
                got.push_back(*m);
                if (m->type == type)
                    return got;
            }
            throw std::runtime_error("closed before the message came");
        });
    }
    // The next lock notice's byte.
    int lockNotice(device::DeviceConnection& d) {
        return until(d, msg::kLockState).back().payload[0];
    }
    // Whether the lock notice `value` arrives within the time.
    bool noticeArrives(device::DeviceConnection& d, int value, std::chrono::milliseconds within) {
        return onDevice([&] {
            const auto end = std::chrono::steady_clock::now() + within;
            while (std::chrono::steady_clock::now() < end) {
                try {
                    auto m = d.receiveMessage(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  end - std::chrono::steady_clock::now()) +
                                              1ms);
                    if (m && m->type == msg::kLockState && m->payload[0] == value)
                        return true;
                } catch (const ProtocolError&) {
                    // Nothing within the time.
                }
            }
            return false;
        });
    }
    int loggedRequests() {
        return readAll(lockLog.filePath()).count("device sent a PIN or password");
    }
    void send(device::DeviceConnection& d, std::uint8_t type, const std::string& payload) {
        onDevice([&] { d.sendMessage(type, asBytes(payload)); });
    }
    std::u16string unlockText() {
        char16_t out[512] = {};
        const int n = Script::fn<int (*)(char16_t*, int)>("script_unlock_text")(out, 512);
        return std::u16string(out, std::size_t(std::max(n, 0)));
    }

    test::ManualClock lockClock;
    DiagnosticLog lockLog{QStringLiteral("lockscreen.log"), logDir.path()};
    std::optional<QString> serviceStatus = QStringLiteral("ready");
    LockState lockState{LockState::Sources{[this] { return core.machine().sessionLocked(); },
                                           [this] { return serviceStatus; }},
                        lockClock, lockLog};
    UnlockRequests unlock{&core, &stream, &lockState, lockClock, lockLog};
    RequestDispatcher lockDispatcher{
        messageTable({&clockProbe, &stream, &input, nullptr, nullptr, nullptr, &unlock}),
        RequestDispatcher::HostState{
            [this] { return stream.lockedNoPicture(); },
            [this](const ControlConnection& c) { return stream.isViewer(c); },
            [](const ControlConnection&) { return false; }}};
};

// A system bus that stops answering: the event loop keeps its last answer
// and goes on; the new one arrives once the read returns.
TEST_F(LockScreenTest, AStuckLockReadNeverHoldsTheEventLoop) {
    setSessionLocked(false);
    EXPECT_FALSE(core.machine().sessionLocked());
    Script::hold("qvhc_session_locked", true);
    setSessionLocked(true);
    QElapsedTimer asked;
    asked.start();
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(core.machine().sessionLocked());
        QThread::msleep(30);
    }
    EXPECT_LT(asked.elapsed(), 2000);
    Script::hold("qvhc_session_locked", false);
    EXPECT_TRUE(runUntil([this] { return core.machine().sessionLocked(); }));
}

TEST_F(LockScreenTest, ALockThatCanBeUndoneStopsThePictureUntilTheSessionIsUnlocked) {
    auto d = connectDevice();
    send(d, msg::kStreamStart, "{}");
    until(d, msg::kStreamStarted);
    EXPECT_EQ(Script::lastArgs("qvhc_keep_awake"), std::vector<std::int64_t>{1});
    // The monitor's first result is acted on: not locked, so the viewer joins again.
    EXPECT_EQ(lockNotice(d), 0);
    until(d, msg::kStreamStarted);

    setSessionLocked(true);
    EXPECT_EQ(lockNotice(d), 1);
    EXPECT_TRUE(runUntil([] { return !Script::running(); }));
    // Input is dropped while the lock screen is up.
    send(d, msg::kKeyEvent, std::string("\x41\x00\x01", 3));
    setSessionLocked(false);
    EXPECT_EQ(lockNotice(d), 0);
    until(d, msg::kStreamStarted);
    EXPECT_TRUE(Script::running());
    EXPECT_EQ(Script::calls("qvhc_key"), 0);

    send(d, msg::kStreamStop, "");
    EXPECT_TRUE(runUntil([] { return Script::lastArgs("qvhc_keep_awake") == std::vector<std::int64_t>{0}; }));
}

TEST_F(LockScreenTest, WithTheServiceStoppedALockedPCKeepsItsPictureAndRefusesUnlocking) {
    serviceStatus = QStringLiteral("stopped");
    setSessionLocked(true);
    auto d = connectDevice();
    send(d, msg::kStreamStart, "{}");
    const auto got = until(d, msg::kStreamStarted);
    EXPECT_EQ(lockNotice(d), 0);
    EXPECT_TRUE(Script::running());
    send(d, msg::kUnlockRequest, "1234");
    EXPECT_TRUE(runUntil([&] { return readAll(lockLog.filePath()).contains("locked here: false"); }));
    EXPECT_EQ(Script::calls("qvhc_unlock"), 0);
}

TEST_F(LockScreenTest, UnlockRequestsAreSpacedSizedAndToldWhenThePCStaysLocked) {
    setSessionLocked(true);
    auto d = connectDevice();
    send(d, msg::kStreamStart, "{}");
    // A start on a locked PC: no picture, the lock notice instead.
    EXPECT_EQ(lockNotice(d), 1);
    EXPECT_FALSE(Script::running());
    EXPECT_TRUE(readAll(log.filePath()).contains("start: locked, no picture"));

    send(d, msg::kUnlockRequest, std::string(257, 'x'));
    send(d, msg::kUnlockRequest, "");
    send(d, msg::kUnlockRequest, "\xef\xbb\xbf" "s\xc3\xa9" "cret\xff");
    ASSERT_TRUE(runUntil([] { return Script::calls("qvhc_unlock") == 1; }));
    // Malformed UTF-8 becomes a replacement character; a leading byte-order
    // mark is part of the password as sent.
    EXPECT_EQ(unlockText(), u"\ufeffs\u00e9cret\ufffd");
    send(d, msg::kUnlockRequest, "second-try");  // under 3 s later
    ASSERT_TRUE(runUntil([this] { return loggedRequests() == 4; }));
    lockClock.advance(3s);
    send(d, msg::kUnlockRequest, "third-try");
    ASSERT_TRUE(runUntil([this] { return loggedRequests() == 5; }));
    EXPECT_EQ(Script::calls("qvhc_unlock"), 2);
    EXPECT_EQ(unlockText(), u"third-try");

    // Nothing until 15 s have passed; then the device hears the PC is still locked.
    EXPECT_FALSE(noticeArrives(d, 2, 100ms));
    lockClock.advance(15s);
    EXPECT_TRUE(noticeArrives(d, 2, 3s));

    const QString lines = readAll(lockLog.filePath());
    EXPECT_EQ(lines.count("device sent a PIN or password; locked here: true"), 5)
        << lines.toStdString();
    EXPECT_TRUE(lines.contains("unlock: 8 characters, service took it: true\r\n"));
    EXPECT_TRUE(lines.contains("unlock: 9 characters, service took it: true\r\n"));
    // The password is in no log.
    QDirIterator files(logDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString text = readAll(files.next());
        EXPECT_FALSE(text.contains("cret") || text.contains("third-try")) << text.toStdString();
    }
}

TEST_F(LockScreenTest, AnUnlockThatWorksEndsTheWaitSilentlyAndRestartsThePicture) {
    setSessionLocked(true);
    Script::push("qvhc_unlock", -4);
    auto d = connectDevice();
    send(d, msg::kStreamStart, "{}");
    EXPECT_EQ(lockNotice(d), 1);
    send(d, msg::kUnlockRequest, "pin");
    ASSERT_TRUE(runUntil([this] { return readAll(lockLog.filePath()).contains("unlock: 3"); }));
    EXPECT_TRUE(readAll(lockLog.filePath())
                    .contains("unlock: 3 characters, service took it: false (no connection, system error 2)"));
    setSessionLocked(false);
    EXPECT_EQ(lockNotice(d), 0);
    until(d, msg::kStreamStarted);
    lockClock.advance(16s);
    EXPECT_FALSE(noticeArrives(d, 2, 300ms));
}

// The real library asks a logind stand-in; the picture is synthetic.
class LockScreenWithLogindTest : public LockScreenTest {
protected:
    LockScreenWithLogindTest() : LockScreenTest(qv::test::qBinPath("libqv_hostcore.so")) {}
    void SetUp() override {
        ASSERT_TRUE(logind.ok()) << "could not start the logind stand-in (scripts/start-logind-mock.sh)";
        qputenv("QVHC_CAPTURE", "synthetic");
        qputenv("QVHC_SYNTHETIC_SIZE", "320x240");
        qunsetenv("XDG_SESSION_ID");
        LockScreenTest::SetUp();
        // Each check is a few calls into the stand-in, a Python process.
        stream.setLockPollInterval(250ms);
    }
    void TearDown() override {
        qunsetenv("QVHC_CAPTURE");
        qunsetenv("QVHC_SYNTHETIC_SIZE");
    }
    bool inhibited() { return logind.inhibitors().find("'idle:sleep'") != std::string::npos; }

    test::LogindStandIn logind;
};

TEST_F(LockScreenWithLogindTest, TheSessionsLockedHintStopsAndRestartsThePictureWhileKeepingAwake) {
    logind.addSession("c1", int(getuid()), "me", true);
    auto d = connectDevice();
    send(d, msg::kStreamStart, "{}");
    EXPECT_TRUE(parseJson(until(d, msg::kStreamStarted).back().payload.span())->contains("codec"));
    EXPECT_TRUE(inhibited()) << logind.inhibitors();
    EXPECT_EQ(lockNotice(d), 0);

    logind.setLockedHint("c1", true);
    EXPECT_EQ(lockNotice(d), 1);
    logind.setLockedHint("c1", false);
    EXPECT_EQ(lockNotice(d), 0);
    until(d, msg::kStreamStarted);
    until(d, msg::kVideoPacket);

    send(d, msg::kStreamStop, "");
    EXPECT_TRUE(runUntil([this] { return !inhibited(); }, 5s)) << logind.inhibitors();
}

}  // namespace
}  // namespace qv
