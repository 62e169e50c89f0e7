#include "app/stream/stream_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/stream_host_test.h"
#include "protocol/byte_order.h"
#include "protocol/message_type.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Script;

// The stream controller over the scripted library.
class StreamControllerTest : public test::StreamHostTest {
protected:
    void SetUp() override {
        StreamHostTest::SetUp();
        Script::reset();
    }

    // Messages until one of `type` arrives; that one is last.
    std::vector<ControlMessage> until(device::DeviceConnection& d, std::uint8_t type) {
        return test::onDevice([&] {
            std::vector<ControlMessage> got;
            while (auto m = d.receiveMessage(3s)) {
                got.push_back(*m);
                if (m->type == type)
                    return got;
            }
            throw std::runtime_error("closed before the message came");
        });
    }
    Json startAndReply(device::DeviceConnection& d, const std::string& request) {
        test::onDevice([&] { d.sendMessage(msg::kStreamStart, asBytes(request)); });
        return *parseJson(until(d, msg::kStreamStarted).back().payload.span());
    }
    static std::vector<std::uint8_t> types(const std::vector<ControlMessage>& messages) {
        std::vector<std::uint8_t> out;
        for (const auto& m : messages)
            out.push_back(m.type);
        return out;
    }
    QString logText() {
        QFile file(log.filePath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};

TEST_F(StreamControllerTest, ASecondDeviceWithTheSameRequestJoins) {
    auto a = connectDevice("127.0.0.1", "dev-a");
    EXPECT_EQ(writeJson(startAndReply(a, "{}")), R"({"codec":"h264","width":1280,"height":720})");
    EXPECT_EQ(Script::lastArgs("qvhc_start"),
              (std::vector<std::int64_t>{1920, 1080, 60, 20'000'000, 0, -1}));
    EXPECT_TRUE(
        logText().contains("start: h264 1280x720, window -, fit -, encoder scripted encoder"))
        << logText().toStdString();

    const Bytes shape{1, 0, 1, 0, 0, 0, 0, 0, 9, 9, 9, 255};
    Script::deliver(1, shape);
    Script::deliver(2, {10, 0, 20, 1});
    EXPECT_EQ(types(until(a, msg::kCursorPosition)),
              (std::vector<std::uint8_t>{msg::kCursorImage, msg::kCursorPosition}));

    auto b = connectDevice("127.0.0.2", "dev-b");
    const int keyframes = Script::calls("qvhc_keyframe");
    test::onDevice([&] { b.sendMessage(msg::kStreamStart, asBytes("{}")); });
    const auto joined = until(b, msg::kCursorPosition);
    ASSERT_EQ(types(joined), (std::vector<std::uint8_t>{msg::kStreamStarted, msg::kCursorImage,
                                                        msg::kCursorPosition}));
    EXPECT_EQ(asText(joined[0].payload.span()), R"({"codec":"h264","width":1280,"height":720})");
    EXPECT_EQ(Bytes(joined[1].payload.span().begin(), joined[1].payload.span().end()), shape);
    EXPECT_EQ(Bytes(joined[2].payload.span().begin(), joined[2].payload.span().end()),
              (Bytes{10, 0, 20, 1}));
    EXPECT_EQ(Script::calls("qvhc_start"), 1);
    EXPECT_EQ(Script::calls("qvhc_keyframe"), keyframes + 1);
    EXPECT_TRUE(logText().contains("start: joined the running picture 1280x720"));

    // One frame reaches both, unchanged.
    Script::deliver(0, {3, 1, 2, 3, 4});
    for (auto* d : {&a, &b}) {
        const auto frame = until(*d, msg::kVideoPacket).back();
        EXPECT_EQ(Bytes(frame.payload.span().begin(), frame.payload.span().end()),
                  (Bytes{3, 1, 2, 3, 4}));
    }
    EXPECT_EQ(stream.viewers().size(), 2u);
}

TEST_F(StreamControllerTest, AViewerWithoutHevcRestartsTheStreamAsH264ForEverybody) {
    Script::setStart(1, 1920, 1080, 1, 0);
    auto a = connectDevice("127.0.0.1", "dev-a");
    EXPECT_EQ(startAndReply(a, R"({"codecs":["hevc","h264"]})")["codec"], "hevc");
    EXPECT_EQ(Script::lastArgs("qvhc_start")[4], 1);

    Script::setStart(1, 1920, 1080, 0, 0);
    auto b = connectDevice("127.0.0.2", "dev-b");
    EXPECT_EQ(startAndReply(b, R"({"codecs":["h264"]})")["codec"], "h264");
    EXPECT_EQ(Script::lastArgs("qvhc_start")[4], 0);
    EXPECT_EQ(Script::calls("qvhc_start"), 2);
    EXPECT_EQ(asText(until(a, msg::kStreamStarted).back().payload.span()),
              R"({"codec":"h264","width":1920,"height":1080})");
}

TEST_F(StreamControllerTest, AnotherDisplayRestartsTheCaptureForEverybodyWithTheDisplayList) {
    const std::string displays =
        R"([{"id":1,"x":-1920,"y":0,"width":1920,"height":1080,"primary":false},)"
        R"({"id":2,"x":0,"y":0,"width":2560,"height":1440,"primary":true}])";
    Script::push("qvhc_displays", std::int32_t(displays.size()), displays);
    Script::setStart(1, 1280, 720, 0, 1);
    auto a = connectDevice("127.0.0.1", "dev-a");
    startAndReply(a, R"({"display":1})");
    EXPECT_EQ(Script::lastArgs("qvhc_start")[5], 1);
    EXPECT_EQ(asText(until(a, msg::kDisplayList).back().payload.span()),
              R"({"displays":[{"id":1,"x":-1920,"y":0,"width":1920,"height":1080},)"
              R"({"id":2,"x":0,"y":0,"width":2560,"height":1440}],"active":1})");

    // One display only: no list.
    Script::push("qvhc_displays", 55, R"([{"id":2,"x":0,"y":0,"width":2560,"height":1440}])");
    Script::setStart(1, 1280, 720, 0, 2);
    auto b = connectDevice("127.0.0.2", "dev-b");
    startAndReply(b, R"({"display":2})");
    EXPECT_EQ(Script::lastArgs("qvhc_start")[5], 2);
    EXPECT_EQ(Script::calls("qvhc_start"), 2);
    Script::deliver(0, {2, 0});
    EXPECT_EQ(types(until(a, msg::kVideoPacket)),
              (std::vector<std::uint8_t>{msg::kStreamStarted, msg::kVideoPacket}));
}

// A viewer's display stays stored when its next request names none: when the
// viewer who asked for another display leaves, the capture goes back to it.
TEST_F(StreamControllerTest, AViewersDisplayOutlivesARequestWithoutOne) {
    Script::setStart(1, 1280, 720, 0, 2);
    auto a = connectDevice("127.0.0.1", "dev-a");
    startAndReply(a, R"({"display":2})");
    Script::setStart(1, 1280, 720, 0, 3);
    auto b = connectDevice("127.0.0.2", "dev-b");
    startAndReply(b, R"({"display":3})");
    EXPECT_EQ(Script::lastArgs("qvhc_start")[5], 3);
    until(a, msg::kStreamStarted);  // a heard of the restart too

    startAndReply(a, "{}");  // joins the picture on display 3
    EXPECT_EQ(Script::calls("qvhc_start"), 2);

    Script::setStart(1, 1280, 720, 0, 2);
    test::onDevice([&] { b.sendMessage(msg::kStreamStop); });
    until(a, msg::kStreamStarted);
    EXPECT_EQ(Script::calls("qvhc_start"), 3);
    EXPECT_EQ(Script::lastArgs("qvhc_start")[5], 2) << "a's display was forgotten";
}

TEST_F(StreamControllerTest, WindowCaptureIsFittedAndFallsBackToTheDisplayWhenTheWindowCloses) {
    auto a = connectDevice();
    const Json reply = startAndReply(a, R"({"window":42,"fitWidth":100,"fitHeight":5000})");
    EXPECT_EQ(reply["window"], 42);
    EXPECT_EQ(Script::lastArgs("qvhc_windows_restore"), std::vector<std::int64_t>{42});
    EXPECT_EQ(Script::lastArgs("qvhc_window_fit"), (std::vector<std::int64_t>{42, 160, 4320}));
    EXPECT_EQ(Script::lastArgs("qvhc_start_window")[0], 42);
    EXPECT_TRUE(logText().contains("window 42, fit 160x4320"));

    Script::deliver(3, Bytes{'w', 'i', 'n', 'd', 'o', 'w', 'C', 'l', 'o', 's', 'e', 'd'});
    EXPECT_EQ(asText(until(a, msg::kStreamStarted).back().payload.span()),
              R"({"codec":"h264","width":1280,"height":720})");
    EXPECT_EQ(Script::calls("qvhc_start"), 1);
    EXPECT_EQ(Script::lastArgs("qvhc_windows_restore"), std::vector<std::int64_t>{0});
}

// The one picture follows the latest request; a short session of another
// device (a snapshot of the screen) does not keep a window's viewer on the
// screen after it left.
TEST_F(StreamControllerTest, AViewerGetsItsWindowBackWhenTheDeviceThatSwitchedItLeaves) {
    auto a = connectDevice("127.0.0.1", "dev-a");
    EXPECT_EQ(startAndReply(a, R"({"window":42})")["window"], 42);
    auto b = connectDevice("127.0.0.2", "dev-b");
    EXPECT_FALSE(startAndReply(b, "{}").contains("window"));
    EXPECT_EQ(Script::calls("qvhc_start"), 1);
    until(a, msg::kStreamStarted);  // a was switched to the screen too

    b.close();
    const std::vector<ControlMessage> back = until(a, msg::kStreamStarted);
    EXPECT_EQ(parseJsonObject(back.back().payload.span()).value()["window"], 42);
    EXPECT_EQ(Script::calls("qvhc_start_window"), 2);
    EXPECT_EQ(Script::lastArgs("qvhc_start_window")[0], 42);
}

TEST_F(StreamControllerTest, BitRatesAreClampedToTheCeilingAndNonViewersAreIgnored) {
    auto a = connectDevice("127.0.0.1", "dev-a");
    startAndReply(a, R"({"bitrate":3000000,"maxBitrate":8000000})");
    EXPECT_EQ(Script::lastArgs("qvhc_start")[3], 3'000'000);
    auto bitrate = [&](std::int64_t value, std::size_t bytes = 8) {
        Bytes payload;
        appendLittleEndian64(payload, value);
        payload.resize(bytes);
        test::onDevice([&] { a.sendMessage(msg::kBitrateRequest, payload); });
        test::onDevice([&] { a.sendMessage(msg::kClockProbe, Bytes(8, 0)); });
        until(a, msg::kClockReply);  // the request before it has been handled
        return Script::lastArgs("qvhc_set_bitrate");
    };
    EXPECT_EQ(bitrate(500'000), std::vector<std::int64_t>{1'000'000});
    EXPECT_EQ(bitrate(50'000'000), std::vector<std::int64_t>{8'000'000});
    EXPECT_EQ(bitrate(2'000'000, 7), std::vector<std::int64_t>{8'000'000});  // too short

    // Not a viewer: keyframe and bit-rate requests do nothing.
    auto b = connectDevice("127.0.0.2", "dev-b");
    const int keyframes = Script::calls("qvhc_keyframe");
    test::onDevice([&] {
        b.sendMessage(msg::kKeyframeRequest);
        Bytes low;
        appendLittleEndian64(low, 1'000'000);
        b.sendMessage(msg::kBitrateRequest, low);
        b.sendMessage(msg::kClockProbe, Bytes(8, 0));
    });
    until(b, msg::kClockReply);
    EXPECT_EQ(Script::calls("qvhc_keyframe"), keyframes);
    EXPECT_EQ(Script::lastArgs("qvhc_set_bitrate"), std::vector<std::int64_t>{8'000'000});
}

TEST_F(StreamControllerTest, TheLastViewerLeavingStopsTheCapture) {
    auto a = connectDevice("127.0.0.1", "dev-a");
    auto b = connectDevice("127.0.0.2", "dev-b");
    startAndReply(a, "not json");  // the empty request: a default capture
    startAndReply(b, "{}");
    const int stops = Script::calls("qvhc_stop");

    test::onDevice([&] { b.sendMessage(msg::kStreamStop); });
    ASSERT_TRUE(test::runUntil([&] { return stream.viewers().size() == 1; }));
    EXPECT_EQ(Script::calls("qvhc_stop"), stops);

    a.close();  // a closed connection leaves too
    ASSERT_TRUE(test::runUntil([&] { return stream.viewers().empty(); }));
    ASSERT_TRUE(test::runUntil([&] { return Script::calls("qvhc_stop") == stops + 1; }));
    EXPECT_EQ(Script::lastArgs("qvhc_windows_restore"), std::vector<std::int64_t>{0});
    EXPECT_FALSE(stream.runningPicture());

    // Frames still in flight reach nobody.
    Script::deliver(0, {2, 0});
    test::drainEvents();
    EXPECT_THROW(test::onDevice([&] { b.receiveMessage(200ms); }), std::exception);
}

// The last viewer leaves while the capture is still starting: the start that
// completes afterwards must not leave a picture (or a library session)
// without viewers, which the next viewer would join and get no video from.
TEST_F(StreamControllerTest, AViewerLeavingDuringTheStartLeavesNoPictureBehind) {
    auto a = connectDevice("127.0.0.1", "dev-a");
    Script::hold("qvhc_start", true);
    test::onDevice([&] { a.sendMessage(msg::kStreamStart, asBytes("{}")); });
    ASSERT_TRUE(test::runUntil([&] { return Script::calls("qvhc_start") == 1; }));
    test::onDevice([&] { a.sendMessage(msg::kStreamStop); });
    ASSERT_TRUE(test::runUntil([&] { return stream.viewers().empty(); }));
    Script::hold("qvhc_start", false);

    EXPECT_TRUE(test::runUntil([&] {
        return Script::calls("qvhc_stop") >= 2 && !Script::running();
    })) << "the library kept a session without viewers";
    EXPECT_FALSE(stream.runningPicture());

    auto b = connectDevice("127.0.0.2", "dev-b");
    EXPECT_EQ(startAndReply(b, "{}")["width"], 1280);
    EXPECT_EQ(Script::calls("qvhc_start"), 2) << "a new capture, not the one that was abandoned";
    EXPECT_TRUE(Script::running());
    Script::deliver(0, {3, 7, 7});
    EXPECT_EQ(until(b, msg::kVideoPacket).back().payload.size(), 3u);
}

TEST_F(StreamControllerTest, AFailedCaptureTellsEveryViewer) {
    Script::setStart(0, 0, 0, 0, 0);
    auto a = connectDevice();
    EXPECT_EQ(writeJson(startAndReply(a, "{}")), R"({"error":"capture failed"})");
    EXPECT_TRUE(logText().contains("start: capture failed (window -)"));
    EXPECT_FALSE(stream.runningPicture());
}

}  // namespace
}  // namespace qv
