// The picture stream end to end: the real host program with its synthetic
// capture source, and devices that watch it through the device library and
// the device command line.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "device/stream_viewer.h"
#include "protocol/message_type.h"
#include "support/event_loop.h"
#include "support/headless_host.h"
#include "support/run_command.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using device::MediaRoute;
using device::StreamViewer;
using device::UdpState;
using Verdict = device::FrameGate::Verdict;
using test::HeadlessHost;
using test::PairedDevice;

// The synthetic source writes its frame number into the top-left corner as 16
// black or white 8x8 blocks, most significant bit first.
std::uint32_t syntheticFrameNumber(const device::DecodedPicture& picture) {
    // Each block is read at its centre, row 4 and column bit * 8 + 4, where the blur that
    // compression leaves at block edges matters least. Two white blocks at the right end and black
    // elsewhere read as 3. Sixteen bits hold numbers up to 65535.
    std::uint32_t n = 0;
    for (int bit = 0; bit < 16; ++bit)
        n = (n << 1) | (picture.planes[0][4 * picture.strides[0] + bit * 8 + 4] > 128 ? 1 : 0);
    return n;
}

// What one viewer saw, in order.
struct Seen {
    // Kept for each frame the viewer reports, including those its gate did not pass to the
    // decoder, so a test can look at the verdicts as well as at the pictures.
    struct Frame {
        MediaRoute route;
        // Empty for a frame that carries no UDP number; tests must check it before they compare
        // numbers.
        std::optional<std::uint32_t> udpNumber;
        bool keyframe;
        Verdict verdict;
        // A copy of udpReady taken when the frame came, since the flag itself may have changed by
        // the time the test checks the order.
        bool afterUdpReady;
        std::chrono::steady_clock::time_point at;
    };
    // Joins what the decoder gave out with the number and keyframe flag of the frame it came from,
    // which the picture callback does not receive.
    struct Picture {
        MediaRoute route;
        std::optional<std::uint32_t> udpNumber;
        bool keyframe;
        int width;
        int height;
        std::uint32_t number;  // the synthetic source's
        bool afterUdpReady;
    };

    // Grows by one with each started callback. A viewer can get several, as when the stream
    // changes codec under it, so tests choose between front() and back() on purpose.
    std::vector<Json> replies;
    std::vector<Frame> frames;
    std::vector<Picture> pictures;
    int cursorImages = 0;
    int cursorPositions = 0;
    bool udpReady = false;

    // The callbacks hold a pointer to this object, so it must stay in place and outlive the
    // viewer. The tests declare Seen before the StreamViewer for that reason and hand out a copy
    // only at the end.
    StreamViewer::Handlers handlers() {
        StreamViewer::Handlers h;
        h.started = [this](const Json& reply) { replies.push_back(reply); };
        h.frame = [this](const device::ReceivedFrame& f) {
            frames.push_back({f.route, f.udpNumber, f.packet.keyframe(), f.verdict, udpReady,
                              std::chrono::steady_clock::now()});
        };
        // Needs the frame callback to have run first for the same frame: without an entry in
        // frames, back() would have nothing to refer to.
        h.picture = [this](const device::DecodedPicture& p, MediaRoute route) {
            // The decoder gives each picture out as its frame goes in.
            const Frame& f = frames.back();
            pictures.push_back({route, f.udpNumber, f.keyframe, p.width, p.height,
                                syntheticFrameNumber(p), udpReady});
        };
        h.cursorImage = [this](const device::CursorImage&) { ++cursorImages; };
        h.cursorPosition = [this](int, int) { ++cursorPositions; };
        // A state other than Ready clears the flag again, so it follows the route both ways.
        h.udp = [this](UdpState state) { udpReady = state == UdpState::Ready; };
        return h;
    }

    int pictureCount(MediaRoute route) const {
        return int(std::count_if(pictures.begin(), pictures.end(),
                                 [&](const Picture& p) { return p.route == route; }));
    }
};

// Sets the request alone; the other options keep their defaults until a test changes them before
// or during the run.
StreamViewer::Options requestOptions(Json request) {
    StreamViewer::Options options;
    options.request = std::move(request);
    return options;
}

// The rate matches QVHC_SYNTHETIC_FPS in SetUp; the two have to change together.
const Json kH264Request{{"codecs", {"h264"}}, {"fps", 30}};

// Runs several viewers on one thread, a little of each in turn.
bool runAll(std::initializer_list<StreamViewer*> viewers, const std::function<bool()>& done,
            std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds without running
    // a viewer. The deadline is looked at once a round, so a run can go over it by about 10 ms for
    // each viewer.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // One viewer whose stream ends fails the whole run at once, instead of letting the others
        // use up the timeout.
        for (StreamViewer* viewer : viewers)
            if (viewer->runFor(10ms) == StreamViewer::Outcome::Ended)
                return false;
    }
    return true;
}

class Streaming : public ::testing::Test {
protected:
    void SetUp() override {
        QProcessEnvironment environment = folders.environment(port);
        environment.insert("QVHC_CAPTURE", "synthetic");
        // The tests compare replies, pictures, files and log lines with this exact size.
        environment.insert("QVHC_SYNTHETIC_SIZE", "640x360");
        // The rate every request asks for, so that each captured picture is encoded.
        environment.insert("QVHC_SYNTHETIC_FPS", "30");
        host = std::make_unique<HeadlessHost>(environment);
        // Pairing needs a host that is already listening. If this line never comes, the assertion
        // leaves SetUp before pairing and the test body does not run.
        ASSERT_TRUE(host->waitForOutput(QStringLiteral("on TCP port %1").arg(port)))
            << host->output.toStdString();
        phone = test::pairDevice(*host, port, folders.dir.filePath("device"));
    }

    // The name becomes the device's own folder. It must differ from "device", which the phone
    // uses, or the two would share one folder.
    PairedDevice pairAnother(const QString& name) {
        return test::pairDevice(*host, port, folders.dir.filePath(name));
    }

    // Reads the whole log afresh on each call, so it can be polled while the host writes. A file
    // that cannot be opened gives an empty string, which simply contains none of the lines looked
    // for.
    QString streamLog() const {
        QFile file(folders.streamLogPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The order of these members matters: they are destroyed from last to first, so the host goes
    // before the folders it works in.
    const quint16 port = test::freePort();
    test::UserFolders folders;
    std::unique_ptr<HeadlessHost> host;
    // Filled at the end of SetUp, because a device can only be paired once the host runs.
    std::optional<PairedDevice> phone;
};

TEST_F(Streaming, FramesComeOverTcpUntilUdpIsReadyThenOverUdp) {
    // The viewer lives only inside this callback, so what the checks below need is copied out of
    // it. Its two waits of 10 s fit into the 30 s given here.
    auto [seen, stats, latencies] = test::onDevice(
        [&] {
            auto connection = test::openSession(port, *phone);
            Seen seen;
            StreamViewer::Options options = requestOptions(kH264Request);
            options.deferUdp = true;  // hold the hello back until TCP frames came
            StreamViewer viewer(connection, options, seen.handlers());
            viewer.start();
            EXPECT_EQ(viewer.runUntil([&] { return seen.pictureCount(MediaRoute::Tcp) >= 5; }, 10s),
                      StreamViewer::Outcome::Done);
            // options() gives access to the running viewer's own options, so the change takes
            // effect without a new start.
            viewer.options().deferUdp = false;
            EXPECT_EQ(
                viewer.runUntil([&] { return seen.pictureCount(MediaRoute::Udp) >= 15; }, 10s),
                StreamViewer::Outcome::Done);
            return std::make_tuple(seen, viewer.stats(), viewer.takeLatencies());
        },
        30s);

    ASSERT_FALSE(seen.replies.empty());
    EXPECT_EQ(seen.replies.front(), (Json{{"codec", "h264"}, {"width", 640}, {"height", 360}}));
    int tcpBeforeReady = 0, tcpAfterReady = 0, udpBeforeReady = 0;
    for (const Seen::Frame& f : seen.frames) {
        // Each condition adds 0 or 1. A TCP frame that came while udpReady was still false counts
        // here, the same frame after it counts in the next line.
        tcpBeforeReady += f.route == MediaRoute::Tcp && !f.afterUdpReady;
        tcpAfterReady += f.route == MediaRoute::Tcp && f.afterUdpReady;
        udpBeforeReady += f.route == MediaRoute::Udp && !f.afterUdpReady;
    }
    EXPECT_GE(tcpBeforeReady, 5);
    // The host may send over UDP only after the device has reported that path ready.
    EXPECT_EQ(udpBeforeReady, 0);
    // At most what was already on its way when the host heard UdpReady.
    EXPECT_LE(tcpAfterReady, 2);
    EXPECT_GE(stats.framesUdp, 15u);
    EXPECT_EQ(stats.decodeErrors, 0u);
    EXPECT_EQ(stats.late, 0u);
    // The pictures are the source's, in order, across the change of path (a
    // picture may come twice: the host encodes a picture again when asked
    // for a keyframe before the next one is captured).
    for (std::size_t i = 0; i < seen.pictures.size(); ++i) {
        EXPECT_EQ(seen.pictures[i].width, 640);
        EXPECT_EQ(seen.pictures[i].height, 360);
        if (i > 0) {
            EXPECT_GE(seen.pictures[i].number, seen.pictures[i - 1].number) << "picture " << i;
        }
    }
    // Printed for whoever reads the test output; no limit is checked, since the times depend on
    // the machine.
    std::cout << "latency median: " << device::median(latencies.received) / 1000
              << " ms to receive, " << device::median(latencies.decoded) / 1000
              << " ms to decode\n";
}

TEST_F(Streaming, CommandLineWritesASnapshotAndARecording) {
    QTemporaryDir out;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    const QString png = out.filePath("first.png");
    test::Finished snapshot = host->run(test::kDevice, {"view", address, "--snapshot", png});
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.output.toStdString();
    EXPECT_TRUE(snapshot.output.contains("Wrote " + png + " (640x360)"))
        << snapshot.output.toStdString();
    // With -count_frames ffprobe reads the stream through and counts its frames, rather than
    // trusting a number in the file's header. nw=1 leaves out the section lines, so the output is
    // plain key=value lines that can be compared as text.
    const auto probe = [](const QString& file, const std::string& entries) {
        return test::runCommand(
                   "ffprobe -v error -count_frames -select_streams v:0 "
                   "-show_entries stream=" +
                   entries + " -of default=nw=1 '" + file.toStdString() + "'")
            .output;
    };
    EXPECT_EQ(probe(png, "codec_name,width,height"), "codec_name=png\nwidth=640\nheight=360\n");

    const QString mp4 = out.filePath("two-seconds.mp4");
    test::Finished recording =
        host->run(test::kDevice,
                  {"view", address, "--record", mp4, "--seconds", "2", "--stats", "--fps", "30"});
    EXPECT_EQ(recording.exitCode, 0) << recording.output.toStdString();
    EXPECT_TRUE(recording.output.contains("Frames come over UDP."));
    // One statistics line for each second of the recording, so two seconds must give exactly two.
    EXPECT_EQ(recording.output.count(QRegularExpression("fps [0-9.]+, [0-9.]+ Mbit/s")), 2)
        << recording.output.toStdString();
    const std::string described = probe(mp4, "codec_name,width,height,nb_read_frames");
    // Compares only the part before the frame count, which varies from run to run.
    EXPECT_EQ(described.substr(0, described.find("nb_read_frames")),
              "codec_name=h264\nwidth=640\nheight=360\n");
    // Takes the digits after the first "=" that follows "nb_read": "nb_read_frames=58" gives 58.
    // If the entry is missing, the position wraps round to 0 and atoi meets "codec_name", giving
    // 0, which the next check refuses.
    const int frames =
        std::atoi(described.substr(described.find("=", described.find("nb_read")) + 1).c_str());
    // Two seconds at 30 fps are 60 frames at best; 40 leaves room for a slow start.
    EXPECT_GE(frames, 40) << described;
    // The program's own count must equal what ffprobe found in the file, so a frame lost while
    // writing would show.
    EXPECT_TRUE(recording.output.contains(QStringLiteral("Recorded %1 frames").arg(frames)))
        << recording.output.toStdString();
}

TEST_F(Streaming, SecondDeviceJoinsTheRunningPicture) {
    const PairedDevice tablet = pairAnother("tablet");
    auto [first, second] = test::onDevice(
        [&] {
            auto c1 = test::openSession(port, *phone);
            auto c2 = test::openSession(port, tablet);
            Seen first, second;
            StreamViewer v1(c1, requestOptions(kH264Request), first.handlers());
            StreamViewer v2(c2, requestOptions(kH264Request), second.handlers());
            v1.start();
            // The first device must be watching before the second starts, otherwise there would be
            // no running picture to join. Its tenth picture is also the mark for the comparison at
            // the end.
            EXPECT_TRUE(runAll(
                {&v1}, [&] { return first.pictures.size() >= 10; }, 10s));
            v2.start();
            // The first viewer keeps being served here too: both share this thread, and neither
            // reads its connection unless runFor is called on it.
            EXPECT_TRUE(runAll(
                {&v1, &v2},
                [&] { return second.pictures.size() >= 10 && second.cursorPositions > 0; }, 10s));
            return std::make_pair(first, second);
        },
        30s);

    EXPECT_TRUE(streamLog().contains("start: joined the running picture 640x360"))
        << streamLog().toStdString();
    ASSERT_FALSE(second.replies.empty());
    EXPECT_EQ(second.replies.front(), (Json{{"codec", "h264"}, {"width", 640}, {"height", 360}}));
    // The shape was sent before the second device came: it has it from the replay.
    EXPECT_GE(second.cursorImages, 1);
    EXPECT_GE(second.cursorPositions, 1);
    // The same capture, not a new one: its pictures go on from the first
    // device's (the first may be the last one again, encoded as a keyframe).
    ASSERT_FALSE(second.pictures.empty());
    // pictures[9] had come before the second viewer started. A new capture would count from 0
    // again and most likely fall below it.
    EXPECT_GE(second.pictures.front().number, first.pictures[9].number);
    // A join is logged as "start: joined", which this text does not match, so the count covers
    // captures only.
    EXPECT_EQ(streamLog().count("start: h264 640x360"), 1) << streamLog().toStdString();
}

TEST_F(Streaming, ViewerWithoutHevcTurnsTheStreamIntoH264ForEverybody) {
    // The host's encoders are FFmpeg's; without libx265 no HEVC capture opens.
    const bool hevcHere =
        test::runCommand("ffmpeg -hide_banner -encoders").output.find("libx265") !=
        std::string::npos;
    const PairedDevice tablet = pairAnother("tablet");
    auto [first, second, firstCodec] = test::onDevice(
        [&] {
            auto c1 = test::openSession(port, *phone);
            auto c2 = test::openSession(port, tablet);
            Seen first, second;
            StreamViewer v1(c1, requestOptions({{"codecs", {"hevc", "h264"}}, {"fps", 30}}),
                            first.handlers());
            StreamViewer v2(c2, requestOptions(kH264Request), second.handlers());
            v1.start();
            EXPECT_TRUE(runAll(
                {&v1}, [&] { return first.pictures.size() >= 5; }, 10s));
            // The mark from which the first viewer must get five more pictures. With 5 here, the
            // wait goes on until it has 10, which shows that it kept decoding after the second
            // device came.
            const std::size_t before = first.pictures.size();
            v2.start();
            EXPECT_TRUE(runAll(
                {&v1, &v2},
                [&] {
                    return second.pictures.size() >= 5 && first.pictures.size() >= before + 5 &&
                           v1.codec() == device::VideoCodec::H264;
                },
                10s));
            return std::make_tuple(first, second, v1.codec());
        },
        30s);

    ASSERT_FALSE(first.replies.empty());
    ASSERT_FALSE(second.replies.empty());
    // Without the encoder the first viewer gets H.264 from the start and there is no change of
    // codec to check.
    if (!hevcHere) {
        EXPECT_EQ(first.replies.front()["codec"], "h264");
        return;
    }
    EXPECT_EQ(first.replies.front()["codec"], "hevc");
    // The last reply, not the second: extra replies may come in between.
    EXPECT_EQ(first.replies.back()["codec"], "h264");
    EXPECT_EQ(second.replies.back()["codec"], "h264");
    EXPECT_EQ(firstCodec, device::VideoCodec::H264);
    const QString log = streamLog();
    EXPECT_TRUE(log.contains("start: hevc 640x360"));
    // indexOf gives -1 for a missing line. As the HEVC line was just found, a missing H.264 line
    // also fails this comparison.
    EXPECT_GT(log.indexOf("start: h264 640x360"), log.indexOf("start: hevc 640x360"))
        << log.toStdString();
    // The second viewer never joined the HEVC picture (the lock monitor's
    // first check may make the first viewer join again, which is fine).
    EXPECT_EQ(second.replies.front()["codec"], "h264");
}

TEST_F(Streaming, LastViewerLeavingStopsTheCapture) {
    auto [last, afterStop, fresh, afterClose] = test::onDevice(
        [&] {
            auto connection = test::openSession(port, *phone);
            Seen seen;
            StreamViewer viewer(connection, requestOptions(kH264Request), seen.handlers());
            viewer.start();
            EXPECT_EQ(viewer.runUntil([&] { return seen.pictures.size() >= 15; }, 10s),
                      StreamViewer::Outcome::Done);
            const std::uint32_t last = seen.pictures.back().number;

            viewer.stop();
            // Counts frames, not pictures, so that even a frame that was never decoded would be
            // noticed after the stop.
            const std::size_t framesAtStop = seen.frames.size();
            // A capture still sending would bring about 30 frames in this second.
            viewer.runFor(1s);
            const std::size_t afterStop = seen.frames.size() - framesAtStop;

            // A new start gets a new capture, whose source counts from 0 again.
            const std::size_t picturesBefore = seen.pictures.size();
            viewer.start();
            EXPECT_EQ(
                viewer.runUntil([&] { return seen.pictures.size() >= picturesBefore + 15; }, 10s),
                StreamViewer::Outcome::Done);
            // The index is the number of pictures held before the restart, so this is the first
            // one of the new capture.
            const std::uint32_t fresh = seen.pictures[picturesBefore].number;

            // Closing the connection leaves as well.
            connection.close();
            // The old connection is gone, so the next viewer needs a session of its own, and a
            // Seen of its own to count from nothing.
            auto again = test::openSession(port, *phone);
            Seen next;
            StreamViewer other(again, requestOptions(kH264Request), next.handlers());
            other.start();
            EXPECT_EQ(other.runUntil([&] { return !next.pictures.empty(); }, 10s),
                      StreamViewer::Outcome::Done);
            // 9999 stands for no picture at all. It fails the check for a small number below,
            // without reading from an empty list.
            const std::uint32_t afterClose = next.pictures.empty() ? 9999 : next.pictures[0].number;
            return std::make_tuple(last, afterStop, fresh, afterClose);
        },
        40s);

    // Well above the limit of 5 for the later captures, so a capture that carried on could not
    // pass for a new one.
    EXPECT_GE(last, 14u);
    EXPECT_LE(afterStop, 1u);  // at most one that was already on its way
    // Not exactly 0, because a few pictures may be captured before the first one reaches the
    // viewer.
    EXPECT_LT(fresh, 5u);
    EXPECT_LT(afterClose, 5u);
    const QString log = streamLog();
    // Three new captures; a "joined" line may follow each, from the lock
    // monitor's first check.
    EXPECT_EQ(log.count("start: h264 640x360"), 3) << log.toStdString();
}

TEST_F(Streaming, OnePieceLostInEveryGroupIsRebuiltAndEveryFrameDecodes) {
    auto [seen, stats] = test::onDevice(
        [&] {
            auto connection = test::openSession(port, *phone);
            Seen seen;
            // 8 Mbit/s at 30 fps allows about 33 kB a frame, so that frames can fill several
            // pieces and there is something to lose.
            StreamViewer::Options options =
                requestOptions({{"codecs", {"h264"}}, {"fps", 30}, {"bitrate", 8'000'000}});
            // Position 1: every group of two pieces or more loses one; a group
            // of a single piece has no parity and loses none.
            options.loss.positionInEveryGroup = 1;
            StreamViewer viewer(connection, options, seen.handlers());
            viewer.start();
            EXPECT_EQ(
                viewer.runUntil([&] { return seen.pictureCount(MediaRoute::Udp) >= 45; }, 15s),
                StreamViewer::Outcome::Done);
            return std::make_pair(seen, viewer.stats());
        },
        30s);

    // The test means nothing if no piece was dropped: this asks for more than one for each of the
    // 45 pictures waited for.
    EXPECT_GT(stats.piecesDroppedOnPurpose, 45u);
    // Equal, not merely close: one piece that was dropped and not rebuilt makes the test fail.
    EXPECT_EQ(stats.piecesRecovered, stats.piecesDroppedOnPurpose);
    EXPECT_EQ(stats.framesIncomplete, 0u);
    EXPECT_EQ(stats.decodeErrors, 0u);
    // The parity alone must make up for the loss; a keyframe request would hide a rebuild that
    // failed.
    EXPECT_EQ(stats.keyframeRequests, 0u);
    for (const Seen::Frame& f : seen.frames) {
        if (f.route == MediaRoute::Udp) {
            EXPECT_EQ(f.verdict, Verdict::Decode) << "UDP frame " << *f.udpNumber;
        }
    }
    std::vector<std::uint32_t> numbers;
    for (const Seen::Frame& f : seen.frames)
        if (f.udpNumber)
            numbers.push_back(*f.udpNumber);
    // Each number must equal its place in the list, counted from 0, so a gap, a repeat or a swap
    // shows at the first frame it touches.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], i);
}

// Names the frame for both the loss setting and the checks, which sort the frames into before and
// after it.
constexpr std::uint32_t kLostFrame = 20;

TEST_F(Streaming, TwoPiecesLostInOneGroupBringAKeyframeOnRequest) {
    auto [seen, stats] = test::onDevice(
        [&] {
            auto connection = test::openSession(port, *phone);
            Seen seen;
            StreamViewer::Options options =
                requestOptions({{"codecs", {"h264"}}, {"fps", 30}, {"bitrate", 8'000'000}});
            // Two pieces gone from one group are more than its parity can rebuild, unlike the
            // single loss in the test above.
            options.loss.twoPiecesOfFrame = kLostFrame;
            StreamViewer viewer(connection, options, seen.handlers());
            viewer.start();
            // Counts only pictures with a UDP number above the lost one. Those that came over TCP
            // have no number and are left out.
            auto decodedAfterLoss = [&] {
                return std::count_if(seen.pictures.begin(), seen.pictures.end(),
                                     [](const Seen::Picture& p) {
                                         return p.udpNumber && *p.udpNumber > kLostFrame;
                                     });
            };
            EXPECT_EQ(viewer.runUntil([&] { return decodedAfterLoss() >= 20; }, 15s),
                      StreamViewer::Outcome::Done);
            return std::make_pair(seen, viewer.stats());
        },
        30s);

    EXPECT_GE(stats.keyframeRequests, 1u);
    EXPECT_GE(stats.awaitingKeyframe, 1u);
    EXPECT_EQ(stats.decodeErrors, 0u);
    // Each stays empty until its kind of frame turns up. If 21 and 22 are held back and 23 is a
    // keyframe, firstSkipped is 21 and firstDecoded is 23.
    std::optional<Seen::Frame> lost, firstSkipped, firstDecoded;
    for (const Seen::Frame& f : seen.frames) {
        if (!f.udpNumber || *f.udpNumber < kLostFrame)
            continue;
        if (*f.udpNumber == kLostFrame)
            lost = f;
        else if (f.verdict == Verdict::AwaitingKeyframe && !firstSkipped)
            firstSkipped = f;
        else if (f.verdict == Verdict::Decode && !firstDecoded)
            firstDecoded = f;
    }
    // Frames are recorded once they are complete, so the damaged one must not appear in the list.
    EXPECT_FALSE(lost) << "frame " << kLostFrame << " completed despite two lost pieces";
    // These two stop the test when empty, because the lines below read their contents.
    ASSERT_TRUE(firstSkipped);
    ASSERT_TRUE(firstDecoded);
    // Decoding may resume only on a keyframe: the frames after the loss build on a picture the
    // decoder never got.
    EXPECT_TRUE(firstDecoded->keyframe);
    EXPECT_GT(*firstDecoded->udpNumber, *firstSkipped->udpNumber);
    std::cout << "keyframe "
              << std::chrono::duration_cast<std::chrono::milliseconds>(firstDecoded->at -
                                                                       firstSkipped->at)
                     .count()
              << " ms after the loss was seen, " << stats.keyframeRequests << " request(s)\n";
}

TEST_F(Streaming, ViewerSilentForFourSecondsGetsFramesOverTcpAgain) {
    auto [silence, stats, seen] = test::onDevice(
        [&] {
            auto connection = test::openSession(port, *phone);
            Seen seen;
            StreamViewer viewer(connection, requestOptions(kH264Request), seen.handlers());
            viewer.start();
            EXPECT_EQ(
                viewer.runUntil([&] { return seen.pictureCount(MediaRoute::Udp) >= 10; }, 10s),
                StreamViewer::Outcome::Done);
            // The last keepalive left within the last second.
            viewer.options().keepalives = false;
            const auto quiet = std::chrono::steady_clock::now();
            // TCP frames may already have come before UDP was ready, so only a rise above this
            // count shows that the host has gone back.
            const std::size_t tcpBefore = viewer.stats().framesTcp;
            EXPECT_EQ(viewer.runUntil([&] { return viewer.stats().framesTcp > tcpBefore; }, 8s),
                      StreamViewer::Outcome::Done);
            const auto silence = std::chrono::steady_clock::now() - quiet;
            // Speaking again brings the frames back to UDP.
            viewer.options().keepalives = true;
            const std::size_t udpBefore = viewer.stats().framesUdp;
            EXPECT_EQ(
                viewer.runUntil([&] { return viewer.stats().framesUdp >= udpBefore + 10; }, 5s),
                StreamViewer::Outcome::Done);
            return std::make_tuple(silence, viewer.stats(), seen);
        },
        30s);

    // The host's four seconds run from the last keepalive, which left up to a second before the
    // clock here started. One sent 0.9 s earlier gives about 3.1 s. The upper limit leaves room
    // for the host's check and the frame's way.
    EXPECT_GE(silence, 3s);
    EXPECT_LE(silence, 6s);
    EXPECT_EQ(stats.decodeErrors, 0u);
    for (std::size_t i = 1; i < seen.pictures.size(); ++i)
        EXPECT_GE(seen.pictures[i].number, seen.pictures[i - 1].number) << "picture " << i;
}

TEST_F(Streaming, ReaderThatStallsMissesFramesAndThenGetsAKeyframeFirst) {
    // The pattern wants a count that does not begin with 0: "skipped 12" matches, "skipped 0" does
    // not.
    const auto skippedInLog = [&] {
        static const QRegularExpression skipped("skipped ([1-9][0-9]*)");
        return skipped.match(streamLog()).hasMatch();
    };
    auto seen = test::onDevice(
        [&] {
            auto connection = test::openSession(port, *phone);
            // A small window, so that the host's queue backs up soon.
            connection.setReceiveBuffer(16384);
            Seen seen;
            // 100 Mbit/s at 30 fps allows over 400 kB a frame, far more than the 16 kB receive
            // buffer, so the stall is felt quickly.
            StreamViewer::Options options =
                requestOptions({{"codecs", {"h264"}}, {"fps", 30}, {"bitrate", 100'000'000}});
            // Keeps the frames on TCP throughout; over UDP a reader that stalls would not hold the
            // host's queue back.
            options.acceptUdp = false;
            StreamViewer viewer(connection, options, seen.handlers());
            viewer.start();
            EXPECT_EQ(viewer.runUntil([&] { return seen.pictures.size() >= 10; }, 10s),
                      StreamViewer::Outcome::Done);
            // The host keeps little unsent in its socket, so one second
            // without reading backs up its queue (without that limit the
            // kernel's buffer would hide the stall for seconds).
            viewer.options().readTcp = false;
            viewer.runFor(1s);
            viewer.options().readTcp = true;
            // What waited in the socket comes first, then the frames after the
            // skip; the skips show in the host's picture line, written every 5 s.
            const auto picturesAfterSkip = [&] {
                for (std::size_t i = 1; i < seen.pictures.size(); ++i) {
                    if (seen.pictures[i].number > seen.pictures[i - 1].number + 5)
                        return seen.pictures.size() - i;
                }
                return std::size_t{0};
            };
            // Both parts are needed: the pictures show that the stream recovered, and the log line
            // may come up to 5 s later, so the host must be kept running until it is written.
            EXPECT_EQ(
                viewer.runUntil([&] { return picturesAfterSkip() >= 10 && skippedInLog(); }, 15s),
                StreamViewer::Outcome::Done);
            EXPECT_EQ(viewer.stats().decodeErrors, 0u);
            return seen;
        },
        30s);

    EXPECT_TRUE(skippedInLog()) << streamLog().toStdString();
    // Where the pictures jump, the host skipped frames: what follows the jump
    // must be a keyframe, or the decoder would build on a picture it never had
    // (without an error to show for it).
    std::size_t jump = 0;
    std::uint32_t widest = 0;
    // Looks for the widest jump, as small gaps can occur without a stall. From 11 to 40 the gap is
    // 29. The subtraction is unsigned and relies on the numbers not going back.
    for (std::size_t i = 1; i < seen.pictures.size(); ++i) {
        const std::uint32_t gap = seen.pictures[i].number - seen.pictures[i - 1].number;
        if (gap > widest) {
            widest = gap;
            jump = i;
        }
    }
    // The same limit as in picturesAfterSkip, so the jump checked here is at least as wide as the
    // one the wait saw.
    EXPECT_GT(widest, 5u);
    EXPECT_TRUE(seen.pictures[jump].keyframe);
    for (const Seen::Picture& p : seen.pictures)
        EXPECT_EQ(p.route, MediaRoute::Tcp);
}

}  // namespace
}  // namespace qv
