#include "app/native/host_core.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QLibrary>
#include <QThread>
#include <thread>

#include "app/scripted_core.h"
#include "protocol/wycheproof.h"
#include "support/event_loop.h"
#include "support/qt_test_paths.h"

namespace qv {
namespace {

using test::drainEvents;
using test::fromHex;
using test::kScripted;
using test::Script;

class HostCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(core.available());
        Script::reset();
    }
    void TearDown() override {
        // Every buffer the library handed over was released exactly once.
        drainEvents();
        EXPECT_EQ(Script::live(), 0);
        EXPECT_EQ(Script::unknownFrees(), 0);
    }

    std::optional<CaptureOutputs> start(DeliveryHandlers handlers, int display = -1) {
        return QCoro::waitFor(core.capture().start(CaptureRequest{1920, 1080, 60, 8'000'000, false},
                                                   display, std::move(handlers)));
    }

    HostCore core{kScripted};
};

TEST(HostCoreMissing, EveryCallGivesItsNoResultValue) {
    HostCore core(QStringLiteral("/nonexistent/libqv_hostcore.so"));
    EXPECT_FALSE(core.available());
    EXPECT_FALSE(QCoro::waitFor(core.capture().start({1920, 1080, 60, 0, false}, -1, {})));
    EXPECT_TRUE(core.capture().displays().empty());
    EXPECT_TRUE(core.desktop().apps().empty());
    EXPECT_FALSE(core.desktop().textState());
    EXPECT_FALSE(QCoro::waitFor(core.machine().machineStats()));
    EXPECT_FALSE(QCoro::waitFor(core.desktop().menu(0, 0, 10, 10, 0)));
    EXPECT_FALSE(core.input().touchAvailable());
    EXPECT_FALSE(core.machine().sessionLocked());
    EXPECT_EQ(core.machine().unlock(u"secret"), 0);
    EXPECT_FALSE(core.capture().udpOpen(47801, {}));
    core.input().pointer(1, 1, 0, 10, 10);
    core.desktop().fitWindow(1, 10, 10);
}

TEST_F(HostCoreTest, AMissingExportFailsOnlyThatCall) {
    EXPECT_FALSE(core.hasExport("qvhc_wake"));
    try {
        core.machine().wake();
        FAIL() << "no error for a missing export";
    } catch (const HostCoreError& e) {
        EXPECT_STREQ(e.what(), "The host core library has no qvhc_wake.");
    }
    EXPECT_THROW(core.machine().wake(), HostCoreError);  // a second lookup of one that is missing
    Script::push("qvhc_displays", 2, "[]");
    EXPECT_TRUE(core.capture().displays().empty());
    EXPECT_EQ(Script::calls("qvhc_displays"), 1);
}

TEST_F(HostCoreTest, DisplayListIsReadOnceFromAFixedBuffer) {
    const std::string two = R"([{"id":1,"primary":true},{"id":2,"primary":false}])";
    struct Case {
        std::int32_t result;
        std::string document;
        std::size_t expected;
    } cases[] = {
        {std::int32_t(two.size()), two, 2},
        {8192, two, 0},  // "does not fit" is never retried
        {8191, std::string(8191, ' '), 0},
        {0, "", 0},
        {-1, "", 0},
        {6, R"([1,{}])", 0},       // an element that is not an object
        {4, "[{}", 0},             // malformed
        {6, "[\"\xC0\xAF\"]", 0},  // overlong UTF-8
    };
    for (const Case& c : cases) {
        Script::reset();
        Script::push("qvhc_displays", c.result, c.document);
        EXPECT_EQ(core.capture().displays().size(), c.expected) << c.result << " " << c.document;
        EXPECT_EQ(Script::calls("qvhc_displays"), 1);
        EXPECT_EQ(Script::capacity("qvhc_displays", 0), 8192);
    }
}

TEST_F(HostCoreTest, ListsGetOneLargerBufferWhenTheFirstIsTooSmall) {
    std::string big = "[";
    while (big.size() < 69'990)
        big += R"({"name":"app"},)";
    big.back() = ']';
    const auto n = std::int32_t(big.size());

    // Too large, then it fits.
    Script::push("qvhc_apps", 70'000);
    Script::push("qvhc_apps", n, big);
    EXPECT_EQ(core.desktop().apps().size(), 4666u);
    EXPECT_EQ(Script::calls("qvhc_apps"), 2);
    EXPECT_EQ(Script::capacity("qvhc_apps", 0), 65536);
    EXPECT_EQ(Script::capacity("qvhc_apps", 1), 70'001);

    // Too large twice: nothing, and no third call.
    Script::reset();
    Script::push("qvhc_apps", 70'000);
    Script::push("qvhc_apps", 70'001);
    Script::push("qvhc_apps", 2, "[]");
    EXPECT_TRUE(core.desktop().apps().empty());
    EXPECT_EQ(Script::calls("qvhc_apps"), 2);

    // A result that no buffer can hold is not turned into a negative capacity.
    Script::reset();
    Script::push("qvhc_windows", std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(core.desktop().windows().empty());
    EXPECT_EQ(Script::calls("qvhc_windows"), 1);
}

TEST_F(HostCoreTest, WorkerCallsRunOffTheEventLoop) {
    Script::push("qvhc_machine_stats", 10, R"({"cpu":12})");
    const std::optional<Json> stats = QCoro::waitFor(core.machine().machineStats());
    ASSERT_TRUE(stats);
    EXPECT_EQ((*stats)["cpu"], 12);
    EXPECT_FALSE(Script::lastCallOnThisThread());
    EXPECT_EQ(Script::capacity("qvhc_machine_stats", 0), 65536);

    Script::push("qvhc_machine_stats", 2, "[]");  // not an object
    EXPECT_FALSE(QCoro::waitFor(core.machine().machineStats()));

    Script::push("qvhc_menu", 10, "Fichier \xC3\xA9");
    EXPECT_EQ(QCoro::waitFor(core.desktop().menu(0, 0, 800, 600, 1)), QStringLiteral("Fichier é"));
    EXPECT_FALSE(Script::lastCallOnThisThread());
    EXPECT_EQ(Script::capacity("qvhc_menu", 0), 1'048'576);
    Script::push("qvhc_menu", 2, "\xFF\xFE");
    EXPECT_FALSE(QCoro::waitFor(core.desktop().menu(0, 0, 800, 600, 1)));
}

TEST_F(HostCoreTest, StartStopsFirstRunsOnAWorkerAndConvertsTheOutputs) {
    auto set = &Script::setStart;
    set(1, 1920, 1080, 1, 2);
    const std::optional<CaptureOutputs> hevc = start({});
    ASSERT_TRUE(hevc);
    EXPECT_EQ(hevc->width, 1920);
    EXPECT_EQ(hevc->height, 1080);
    EXPECT_EQ(hevc->codec, QStringLiteral("hevc"));
    EXPECT_EQ(hevc->display, 2);
    EXPECT_EQ(Script::calls("qvhc_stop"), 1);
    EXPECT_FALSE(Script::lastCallOnThisThread());

    set(1, 1280, 720, 0, 0);
    const auto window =
        QCoro::waitFor(core.capture().startWindow(42, {1280, 720, 30, 0, false}, {}));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->codec, QStringLiteral("h264"));

    set(0, 0, 0, 0, 0);
    EXPECT_FALSE(start({}));
    EXPECT_EQ(Script::calls("qvhc_stop"), 3);
}

TEST_F(HostCoreTest, DeliveriesReachTheirSlotsOnTheEventLoop) {
    std::vector<SharedBytes> frames, shapes;
    std::vector<std::pair<int, int>> positions;
    int closed = 0;
    ASSERT_TRUE(start(DeliveryHandlers{[&](SharedBytes b) { frames.push_back(std::move(b)); },
                                       [&](SharedBytes b) { shapes.push_back(std::move(b)); },
                                       [&](int x, int y) { positions.emplace_back(x, y); },
                                       [&] { ++closed; }}));

    Script::deliver(0, {3, 1, 2, 3});
    EXPECT_TRUE(frames.empty()) << "handlers run on the loop, not on the library's thread";
    Script::deliver(2, {0x34, 0x12});        // too short
    Script::deliver(2, {0x34, 0x12, 0x01});  // too short
    Script::deliver(2, {0x34, 0x12, 0xFF, 0x00});
    Script::deliver(3, Bytes{'w', 'i', 'n', 'd', 'o', 'w', 'C', 'l', 'o', 's', 'e', 'x'});
    Script::deliver(3, Bytes{'w', 'i', 'n', 'd', 'o', 'w', 'C', 'l', 'o', 's', 'e', 'd'});
    Script::deliver(1, {2, 0, 2, 0});
    Script::deliver(9, {9});  // an unknown kind reaches no slot; it is only freed
    drainEvents();

    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(Bytes(frames[0].span().begin(), frames[0].span().end()), (Bytes{3, 1, 2, 3}));
    EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{0x1234, 0x00FF}}));
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0][0], 2);

    // Held views keep their library buffers; letting go frees each exactly once.
    EXPECT_EQ(Script::live(), 2);
    SharedBytes tail = frames[0].sub(1, 2);
    frames.clear();
    EXPECT_EQ(Script::live(), 2);
    tail = {};
    shapes.clear();
    EXPECT_EQ(Script::live(), 0);
    EXPECT_EQ(Script::frees(), 8);
}

TEST_F(HostCoreTest, DeliveriesAfterStopAreOnlyFreed) {
    int frames = 0;
    ASSERT_TRUE(start(DeliveryHandlers{[&](SharedBytes) { ++frames; }, {}, {}, {}}));
    Script::deliver(0, {2, 0, 0});  // posted before the stop, handled after it
    QCoro::waitFor(core.capture().stop());
    Script::deliver(0, {2, 0, 0});
    drainEvents();
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(Script::frees(), 2);
}

TEST_F(HostCoreTest, DatagramsCarryTheirSender) {
    struct Received {
        Bytes datagram;
        QHostAddress address;
        quint16 port;
    };
    std::vector<Received> received;
    ASSERT_TRUE(core.capture().udpOpen(47801, [&](SharedBytes d, const QHostAddress& a, quint16 p) {
        received.push_back({Bytes(d.span().begin(), d.span().end()), a, p});
    }));

    Bytes v4 = fromHex(
        "04c0000207000000000000000000000000"
        "50c3");
    Script::deliverDatagram(Bytes(v4.begin(), v4.end() - 1));  // 18 bytes: dropped
    Script::deliverDatagram(v4);                               // 19 bytes: empty datagram
    v4.insert(v4.end(), {0xAA, 0xBB});
    Script::deliverDatagram(v4);
    Script::deliverDatagram(
        fromHex("06fe800000000000000000000000000001"
                "3412"
                "01"));
    drainEvents();

    ASSERT_EQ(received.size(), 3u);
    EXPECT_TRUE(received[0].datagram.empty());
    EXPECT_EQ(received[0].address, QHostAddress("192.0.2.7"));
    EXPECT_EQ(received[0].port, 50000);
    EXPECT_EQ(received[1].datagram, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(received[2].address, QHostAddress("fe80::1"));
    EXPECT_EQ(received[2].port, 0x1234);
    EXPECT_EQ(received[2].datagram, Bytes{1});

    core.capture().udpClose();
    Script::deliverDatagram(v4);
    drainEvents();
    EXPECT_EQ(received.size(), 3u);
}

TEST_F(HostCoreTest, UnlockPassesTheTextAndSkipsAnEmptyOne) {
    EXPECT_EQ(core.machine().unlock(u""), 0);
    EXPECT_EQ(Script::calls("qvhc_unlock"), 0);
    EXPECT_EQ(core.machine().unlock(u"p\u00e4ss"), 1);
    char16_t seen[8] = {};
    const int n = Script::fn<int (*)(char16_t*, int)>("script_unlock_text")(seen, 8);
    EXPECT_EQ(std::u16string(seen, std::size_t(n)), u"p\u00e4ss");
}

// The real library with its synthetic picture: frames are wrapped views of the
// library's buffers and reach the frame slot on this thread.
TEST(HostCoreReal, SyntheticCaptureDeliversFramesOnTheLoop) {
    qputenv("QVHC_CAPTURE", "synthetic");
    qputenv("QVHC_SYNTHETIC_SIZE", "320x240");
    HostCore core(qv::test::qBinPath("libqv_hostcore.so"));
    ASSERT_TRUE(core.available());
    const Qt::HANDLE loop = QThread::currentThreadId();
    std::vector<SharedBytes> frames;
    bool offLoop = false;
    const auto started = QCoro::waitFor(
        core.capture().start(CaptureRequest{320, 240, 30, 2'000'000, false}, -1,
                             DeliveryHandlers{[&](SharedBytes frame) {
                                                  offLoop |= QThread::currentThreadId() != loop;
                                                  frames.push_back(std::move(frame));
                                              },
                                              {},
                                              {},
                                              {}}));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->width, 320);
    EXPECT_EQ(started->codec, QStringLiteral("h264"));
    EXPECT_FALSE(started->encoder.isEmpty()) << "the name comes with the start";
    ASSERT_TRUE(test::runUntil([&] { return frames.size() >= 3; }));
    EXPECT_FALSE(offLoop);
    EXPECT_EQ(frames[0][0], 3) << "the first frame is a keyframe";
    QCoro::waitFor(core.capture().stop());
    const std::size_t atStop = frames.size();
    drainEvents();
    EXPECT_EQ(frames.size(), atStop) << "nothing is handled after a stop";
    qunsetenv("QVHC_CAPTURE");
    qunsetenv("QVHC_SYNTHETIC_SIZE");
}

}  // namespace
}  // namespace qv
