// Decoding, pictures and recordings, checked against streams and readers that
// are not ours: the ffmpeg and ffprobe programs.

#include <gtest/gtest.h>

#include <random>

#include "device/png_writer.h"
#include "device/stream_recorder.h"
#include "device/video_decoder.h"
#include "tests/device/sample_stream.h"

namespace qv::device {
namespace {

using test::encodeSample;
using test::probeValue;
using test::SampleStream;
using test::TempDir;

// Feeds streams from the ffmpeg program through the decoder, the PNG writer and the recorder, then
// has ffmpeg or ffprobe judge the results. Samples come from encodeSample as one second at 30
// frames per second, cut into access units that go to the decoder or recorder one by one with a
// capture time in microseconds. Pictures come back through a callback during decode or, when the
// decoder held them back, during flush. Recordings have to be finished before they are probed. The
// struct here tallies what one decoding run delivered.
struct Decoded {
    int pictures = 0;
    int wrongSize = 0;
    int damaged = 0;
    std::vector<std::int64_t> times;
};

// Unit i gets the time i × 1000, which lets the caller trace a picture back to its unit. The flush
// at the end brings out pictures still held for reordering; without it a stream with B-frames
// would come up short. The comparisons add 0 or 1 to the tallies.
Decoded decodeAll(VideoDecoder& decoder, const SampleStream& sample) {
    Decoded out;
    auto sink = [&](const DecodedPicture& picture) {
        ++out.pictures;
        out.wrongSize += picture.width != 320 || picture.height != 240;
        out.damaged += picture.damaged;
        out.times.push_back(picture.captureTime);
    };
    for (std::size_t i = 0; i < sample.units.size(); ++i)
        decoder.decode(sample.units[i], std::int64_t(i) * 1000, sink);
    decoder.flush(sink);
    return out;
}

TEST(VideoDecoder, DecodesStreamsTheFfmpegProgramMade) {
    TempDir dir;
    struct Case {
        const char* name;
        VideoCodec codec;
        const char* encoder;
        const char* format;
        const char* extra;
    };
    const Case cases[] = {
        // The host's encoders never reorder; a stream with B-frames still
        // decodes completely once flushed.
        {"H.264 with B-frames", VideoCodec::H264, "libx264", "h264", ""},
        {"H.264 low delay", VideoCodec::H264, "libx264", "h264", "-tune zerolatency"},
        {"HEVC low delay", VideoCodec::Hevc, "libx265", "hevc",
         "-x265-params log-level=error:bframes=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both H.264 cases write the same sample.h264 in the shared folder. That does no harm, as
        // the sample's bytes are in memory before the next case overwrites the file.
        const SampleStream sample = encodeSample(dir, c.encoder, c.format, c.extra);
        // One second at 30 frames per second; the picture count below depends on it.
        ASSERT_EQ(sample.units.size(), 30u);
        VideoDecoder decoder(c.codec);
        const Decoded decoded = decodeAll(decoder, sample);
        EXPECT_EQ(decoded.pictures, 30);
        EXPECT_EQ(decoded.wrongSize, 0);
        EXPECT_EQ(decoded.damaged, 0);
        EXPECT_EQ(decoder.errors(), 0u);
        // Each picture keeps the time of the access unit it came from.
        std::vector<std::int64_t> sorted = decoded.times;
        // With B-frames, units arrive in decoding order but pictures leave in display order, so
        // the times can come out shuffled. Sorted, they must be 0, 1000, up to 29000, with none
        // lost or repeated.
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i)
            EXPECT_EQ(sorted[i], std::int64_t(i) * 1000);
    }
}

// There is no flush here: a unit has to yield its one picture, with its own time, before decode
// returns. A decoder that held back even one frame would fail at unit 0.
TEST(VideoDecoder, LowDelayStreamGivesEachPictureAtOnce) {
    TempDir dir;
    const SampleStream sample = encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    VideoDecoder decoder(VideoCodec::H264);
    for (std::size_t i = 0; i < sample.units.size(); ++i) {
        int out = 0;
        EXPECT_TRUE(decoder.decode(sample.units[i], std::int64_t(i), [&](const DecodedPicture& p) {
            EXPECT_EQ(p.captureTime, std::int64_t(i));
            ++out;
        }));
        EXPECT_EQ(out, 1) << "unit " << i;
    }
}

TEST(VideoDecoder, GarbageIsAnErrorAndTheNextKeyframeDecodes) {
    TempDir dir;
    const SampleStream sample = encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    VideoDecoder decoder(VideoCodec::H264);
    Bytes garbage(4000);
    // A fixed seed gives the same garbage in each run.
    std::mt19937 random(7);
    for (auto& b : garbage)
        b = std::uint8_t(random());
    // A start code and a slice header the decoder cannot use.
    garbage[0] = garbage[1] = garbage[2] = 0;
    garbage[3] = 1;
    // In H.264 the low five bits of this byte are the unit type: 0x65 & 0x1F = 5, a slice of an
    // IDR picture. The garbage thus reaches slice parsing instead of being skipped as an unknown
    // unit.
    garbage[4] = 0x65;
    int pictures = 0;
    auto count = [&](const DecodedPicture&) { ++pictures; };
    EXPECT_FALSE(decoder.decode(garbage, 0, count));
    // Empty input counts as an error too, which makes the total 2.
    EXPECT_FALSE(decoder.decode(Bytes{}, 0, count));
    EXPECT_EQ(decoder.errors(), 2u);
    // Recovery needs a unit that decodes without earlier ones, so the sample must start with a
    // keyframe.
    ASSERT_TRUE(sample.keyframes.front());
    // The same decoder carries on after the errors; it is neither rebuilt nor reset.
    EXPECT_TRUE(decoder.decode(sample.units[0], 1, count));
    EXPECT_TRUE(decoder.decode(sample.units[1], 2, count));
    EXPECT_EQ(pictures, 2);
}

// swscale writes whole blocks, past a row's last pixel: pictures of odd and
// unaligned sizes once overran a buffer cut to width × height × 3. Each is
// converted as the ffmpeg program converts the same stream.
TEST(VideoDecoder, PicturesOfAnySizeConvertToRgbAsFfmpegDoes) {
    TempDir dir;
    const std::pair<int, int> sizes[] = {{1, 1},     {2, 2},      {234, 176},
                                         {600, 400}, {1023, 767}, {1921, 1081}};
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        // 4:2:0 needs even sides; odd ones are coded as 4:4:4.
        const char* format = width % 2 || height % 2 ? "yuv444p" : "yuv420p";
        const auto stream = dir / (size + ".h264");
        const auto reference = dir / (size + ".rgb");
        ASSERT_EQ(test::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size +
                                   ":rate=1 -frames:v 1 -c:v libx264 -pix_fmt " + format +
                                   " -f h264 '" + stream.string() + "' 2>&1")
                      .exitCode,
                  0);
        ASSERT_EQ(test::runCommand("ffmpeg -v error -y -i '" + stream.string() +
                                   "' -f rawvideo -pix_fmt rgb24 '" + reference.string() + "'")
                      .exitCode,
                  0);
        const Bytes expected = test::readFile(reference);
        // Rows are packed without padding: 1 × 1 gives 3 bytes, 1023 × 767 gives 2,353,923. A
        // converter that left its row alignment in the output would differ in size.
        ASSERT_EQ(expected.size(), std::size_t(width) * std::size_t(height) * 3);

        VideoDecoder decoder(VideoCodec::H264);
        Bytes rgb;
        auto convert = [&](const DecodedPicture& picture) { rgb = toRgb(picture); };
        // The file holds a single frame, so the whole of it can pass as one access unit. The
        // encoder was not tuned for low delay, so the picture may come only with the flush.
        decoder.decode(test::readFile(stream), 0, convert);
        decoder.flush(convert);
        // Must stop the test on a mismatch, since the loop below indexes both buffers by one size.
        ASSERT_EQ(rgb.size(), expected.size());
        long difference = 0;
        for (std::size_t i = 0; i < rgb.size(); ++i)
            difference += std::abs(int(rgb[i]) - int(expected[i]));
        // The mean difference per colour byte, on a scale of 0 to 255; below 2 leaves room for
        // rounding but not for a wrong conversion.
        EXPECT_LT(double(difference) / double(rgb.size()), 2.0);
    }
}

// The first picture of the sample, as our PNG and as the ffmpeg program's own.
TEST(PngWriter, FfmpegReadsTheSizeAndSeesThePictureItDecodes) {
    TempDir dir;
    const SampleStream sample = encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    VideoDecoder decoder(VideoCodec::H264);
    const auto ours = dir / "ours.png";
    // The PNG is written inside the callback, so the file exists after decode only if the first
    // unit gave its picture at once.
    decoder.decode(sample.units[0], 0, [&](const DecodedPicture& p) { writePng(ours, p); });
    ASSERT_TRUE(std::filesystem::exists(ours));
    EXPECT_EQ(probeValue(ours, "codec_name,width,height,pix_fmt"), "png\n320\n240\nrgb24");

    const auto reference = dir / "reference.png";
    // Reads the sample.h264 that encodeSample left in the folder, so both PNGs show the first
    // picture of the same stream.
    ASSERT_EQ(test::runCommand("ffmpeg -v error -y -i '" + (dir / "sample.h264").string() +
                               "' -frames:v 1 -pix_fmt rgb24 '" + reference.string() + "'")
                  .exitCode,
              0);
    // The psnr filter reports its result in the log at info level, and the log goes to stderr;
    // hence -v info and the redirection.
    const test::CommandResult psnr =
        test::runCommand("ffmpeg -v info -i '" + ours.string() + "' -i '" + reference.string() +
                         "' -lavfi psnr -f null - 2>&1");
    const std::size_t at = psnr.output.find("average:");
    ASSERT_NE(at, std::string::npos) << psnr.output;
    // "average:" is 8 characters long, and the value runs to the next space: "average:41.25 min:"
    // gives "41.25".
    const std::string average = psnr.output.substr(at + 8, psnr.output.find(' ', at) - at - 8);
    // Identical up to rounding in the colour conversion ("inf" when exact).
    EXPECT_TRUE(average == "inf" || std::stod(average) > 35) << psnr.output;
}

TEST(PngWriter, UnwritablePathIsReportedWithTheReason) {
    TempDir dir;
    const SampleStream sample = encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    VideoDecoder decoder(VideoCodec::H264);
    std::string error;
    decoder.decode(sample.units[0], 0, [&](const DecodedPicture& p) {
        // Caught inside the callback, so the exception does not travel through the decoder. Should
        // nothing be thrown, `error` stays empty and both checks below fail.
        try {
            writePng(dir / "missing" / "out.png", p);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(StreamRecorder, FilesThatFfprobeReadsFrameByFrame) {
    TempDir dir;
    const SampleStream h264 = encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    const SampleStream hevc =
        encodeSample(dir, "libx265", "hevc", "-x265-params log-level=error:bframes=0");
    struct Case {
        const char* file;
        VideoCodec codec;
        // A pointer, not a copy: the units are views into the sample's own bytes, and a copied
        // sample's units would still point into the original.
        const SampleStream* sample;
        const char* codecName;
    };
    const Case cases[] = {
        {"out.h264", VideoCodec::H264, &h264, "h264"},
        {"out.mp4", VideoCodec::H264, &h264, "h264"},
        {"out.hevc", VideoCodec::Hevc, &hevc, "hevc"},
        {"out.mp4", VideoCodec::Hevc, &hevc, "hevc"},
    };
    // Two cases record to the same out.mp4 with different codecs, so creating a recorder has to
    // replace an existing file.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.codecName);
        const auto path = dir / c.file;
        auto recorder = StreamRecorder::create(path, c.codec, 320, 240);
        // Two delta frames before the first keyframe stay out of the file.
        recorder->write(c.sample->units[2], false, 0);
        recorder->write(c.sample->units[3], false, 1);
        for (std::size_t i = 0; i < c.sample->units.size(); ++i) {
            // Time stands still for a repeated picture; the file must still take it.
            const std::int64_t time = 1'000'000 + std::int64_t(i / 2) * 66'666;
            // Integer division gives frames in pairs the same time: 0 and 1 get 1,000,000, 2 and 3
            // get 1,066,666, and the last two 1,933,324. The 30 frames share 15 times, and none
            // may be dropped for it.
            recorder->write(c.sample->units[i], c.sample->keyframes[i], time);
        }
        recorder->finish();
        // 32 units were written; the two ahead of the keyframe are not counted.
        EXPECT_EQ(recorder->frames(), 30u);
        // With -count_frames ffprobe reads the stream through and counts its frames instead of
        // relying on what the file's header claims.
        EXPECT_EQ(probeValue(path, "codec_name,width,height,nb_read_frames", "-count_frames"),
                  std::string(c.codecName) + "\n320\n240\n30");
    }
}

// A picture that stopped changing sends no frames: the file still lasts as
// long as the recording, and otherwise the last frame gets its usual time.
TEST(StreamRecorder, AnMp4LastsAsLongAsTheRecording) {
    TempDir dir;
    const SampleStream h264 = encodeSample(dir, "libx264", "h264", "-tune zerolatency");
    for (const std::int64_t length : {std::int64_t(0), std::int64_t(5'000'000)}) {
        SCOPED_TRACE(length);
        const auto path = dir / "out.mp4";
        auto recorder = StreamRecorder::create(path, VideoCodec::H264, 320, 240);
        // A second of frames, 1/30 s apart, from a capture time that is not 0.
        for (std::size_t i = 0; i < h264.units.size(); ++i)
            recorder->write(h264.units[i], h264.keyframes[i], 7'000'000 + std::int64_t(i) * 33'333);
        // With 0 the duration follows from the frames: the last starts 29 × 33,333 = 966,657 µs
        // after the first and lasts another 33,333, about 1 s together. With 5,000,000 the last
        // frame is held until 5 s.
        recorder->finish(length);
        const double seconds =
            std::stod(test::runCommand(
                          "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" +
                          path.string() + "'")
                          .output);
        // The duration counts from the first frame; if the 7 s start offset leaked into it, both
        // cases would be far outside the tolerance.
        EXPECT_NEAR(seconds, length ? 5.0 : 1.0, 0.04);
    }
}

TEST(StreamRecorder, RefusesNamesItCannotWriteAndTheOtherCodecsRawFile) {
    TempDir dir;
    // An unsupported extension, no extension, and a picture format: create has to refuse the same
    // names that formatFor does.
    for (const char* name : {"out.avi", "out", "out.png"}) {
        EXPECT_FALSE(StreamRecorder::formatFor(name)) << name;
        EXPECT_THROW(StreamRecorder::create(dir / name, VideoCodec::H264, 320, 240),
                     std::runtime_error);
    }
    // The extension is matched regardless of case.
    EXPECT_TRUE(StreamRecorder::formatFor("OUT.MP4"));
    try {
        // A raw file has no container to name its codec, so the extension must agree with the
        // stream. The try block is there to check that the message names the extensions that would
        // work.
        StreamRecorder::create(dir / "out.h264", VideoCodec::Hevc, 320, 240);
        ADD_FAILURE() << "an HEVC stream went to a .h264 file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("record it to a .hevc or .mp4 file"),
                  std::string::npos)
            << e.what();
    }
    // The name is acceptable but its folder does not exist; the failure has to show at creation,
    // not at the first write.
    EXPECT_THROW(StreamRecorder::create(dir / "no" / "out.mp4", VideoCodec::H264, 320, 240),
                 std::runtime_error);
}

}  // namespace
}  // namespace qv::device
