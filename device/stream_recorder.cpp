/*
 * Records an encoded video stream either as the raw Annex B bytes or as an MP4 file. create picks
 * the recorder from the file extension, write drops what comes before the first keyframe and
 * passes the rest to the recorder's append, and finish completes the file. The MP4 recorder runs
 * one frame behind, because a frame's duration is known only when the next arrives; finish writes
 * that last frame.
 */
#include "device/stream_recorder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace qv::device {

namespace {

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Calls `unit` with each NAL unit of an Annex B stream, without its start code.
template <typename F>
void forEachNalUnit(ByteSpan stream, F&& unit) {
    // Finds the three-byte form 00 00 01, which also ends the four-byte form. In 00 00 00 01 67 42
    // 00 00 00 01 68 the codes are found at 1 and 7; the unit between them spans 4 to 7 and loses
    // its last zero, leaving 67 42. The final unit is 68.
    auto startCode = [&](std::size_t at) {
        return at + 3 <= stream.size() && stream[at] == 0 && stream[at + 1] == 0 &&
               stream[at + 2] == 1;
    };
    std::size_t i = 0;
    while (i < stream.size() && !startCode(i))
        ++i;
    while (i < stream.size()) {
        const std::size_t begin = i + 3;
        std::size_t end = begin;
        while (end < stream.size() && !startCode(end))
            ++end;
        std::size_t last = end;
        // The zero before a four-byte start code belongs to the start code.
        while (end < stream.size() && last > begin && stream[last - 1] == 0)
            --last;
        // Empty units are skipped, so a callback may read the first byte without a check.
        if (last > begin)
            unit(stream.subspan(begin, last - begin));
        i = end;
    }
}

class RawRecorder final : public StreamRecorder {
public:
    explicit RawRecorder(const std::filesystem::path& path)
        : path_(path), out_(path, std::ios::binary | std::ios::trunc) {
        if (!out_)
            throw std::runtime_error("cannot create " + path.string() + ": " +
                                     std::strerror(errno));
    }

    void finish(std::int64_t) override {
        // The close flushes buffered bytes, so a write that fails only now is still reported.
        out_.close();
        if (!out_)
            throw std::runtime_error("cannot write " + path_.string());
    }

protected:
    void append(ByteSpan annexB, bool, std::int64_t) override {
        out_.write(reinterpret_cast<const char*>(annexB.data()), std::streamsize(annexB.size()));
        if (!out_)
            throw std::runtime_error("cannot write " + path_.string() + ": " +
                                     std::strerror(errno));
    }

private:
    std::filesystem::path path_;
    std::ofstream out_;
};

// The constructor only opens the file; the header waits for the first frame, whose parameter sets
// it needs. A null format_ means the recording is finished, and append and finish then do nothing.
class Mp4Recorder final : public StreamRecorder {
public:
    Mp4Recorder(const std::filesystem::path& path, VideoCodec codec, int width, int height)
        : path_(path), codec_(codec), width_(width), height_(height) {
        AVFormatContext* raw = nullptr;
        const int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str());
        if (rc < 0 || !raw)
            throw std::runtime_error("cannot set up an MP4 file: " + ffmpegError(rc));
        format_.reset(raw);
        if (const int open = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE); open < 0)
            throw std::runtime_error("cannot create " + path.string() + ": " + ffmpegError(open));
        packet_.reset(av_packet_alloc());
        held_.reset(av_packet_alloc());
    }

    void finish(std::int64_t lengthMicros) override {
        if (!format_)
            return;
        if (holding_) {
            // The last picture lasts to the end of the recording, or as long
            // as the one before it.
            const std::int64_t end = av_rescale_q(lengthMicros, AVRational{1, 1000000}, timeBase());
            // With microsecond ticks, a last picture at 2000000 in a recording of 2030000 has
            // 30000 left, but gets 40000 if the picture before it lasted that long. The maximum
            // also keeps the duration positive when the given length is too short.
            held_->duration = std::max(end - held_->pts, lastDuration_);
            writeHeld();
        }
        // FFmpeg allows a trailer only after a header, so a recording without frames skips it.
        int rc = headerWritten_ ? av_write_trailer(format_.get()) : 0;
        // Released before the result is checked, so the file is let go even when the trailer
        // failed.
        format_.reset();
        if (rc < 0)
            throw std::runtime_error("cannot complete " + path_.string() + ": " + ffmpegError(rc));
    }

protected:
    void append(ByteSpan annexB, bool keyframe, std::int64_t captureTime) override {
        if (!format_)
            return;
        if (!headerWritten_)
            writeHeader(annexB, captureTime);
        // The muxer wants strictly rising times; the host repeats a capture
        // time when it encodes the same picture again.
        std::int64_t time = std::max(captureTime - firstTime_, lastTime_ + 1);
        lastTime_ = time;
        // The packet needs its own copy, because it is held until the next call and `annexB` only
        // borrows the caller's bytes.
        if (av_new_packet(packet_.get(), int(annexB.size())) < 0)
            throw std::runtime_error("out of memory");
        std::memcpy(packet_->data, annexB.data(), annexB.size());
        packet_->stream_index = 0;
        // Decoding and display times are equal, so frames must arrive in display order.
        packet_->pts = packet_->dts = av_rescale_q(time, AVRational{1, 1000000}, timeBase());
        if (keyframe)
            packet_->flags |= AV_PKT_FLAG_KEY;
        // Each frame is written once the next one says how long it lasts.
        if (holding_) {
            held_->duration = packet_->pts - held_->pts;
            lastDuration_ = held_->duration;
            writeHeld();
        }
        // The move leaves packet_ blank for the next frame. held_ is already empty here, since
        // writeHeld released the frame before.
        av_packet_move_ref(held_.get(), packet_.get());
        holding_ = true;
    }

private:
    // Read anew for each conversion, because avformat_write_header may replace the time base asked
    // for. The stream exists only after writeHeader.
    AVRational timeBase() const { return format_->streams[0]->time_base; }

    void writeHeld() {
        // Cleared first, so finish does not try a frame again after its write failed.
        holding_ = false;
        const int rc = av_write_frame(format_.get(), held_.get());
        // av_write_frame leaves the packet with the caller, so it is released here on success and
        // on failure.
        av_packet_unref(held_.get());
        if (rc < 0)
            throw std::runtime_error("cannot write " + path_.string() + ": " + ffmpegError(rc));
    }

    // The first keyframe's parameter sets become the file's decoder
    // configuration; the muxer turns the Annex B units into its own form.
    void writeHeader(ByteSpan keyframe, std::int64_t captureTime) {
        AVStream* stream = avformat_new_stream(format_.get(), nullptr);
        if (!stream)
            throw std::runtime_error("out of memory");
        stream->time_base = AVRational{1, 1000000};
        AVCodecParameters* parameters = stream->codecpar;
        parameters->codec_type = AVMEDIA_TYPE_VIDEO;
        parameters->codec_id = codec_ == VideoCodec::Hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        parameters->width = width_;
        parameters->height = height_;
        const Bytes sets = parameterSets(keyframe, codec_);
        if (!sets.empty()) {
            // FFmpeg frees this with the stream's parameters, so it must come from its own
            // allocator. The zeroed padding is there because its parsers may read past the end;
            // extradata_size leaves it out.
            parameters->extradata =
                static_cast<std::uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!parameters->extradata)
                throw std::runtime_error("out of memory");
            std::memcpy(parameters->extradata, sets.data(), sets.size());
            parameters->extradata_size = int(sets.size());
        }
        if (const int rc = avformat_write_header(format_.get(), nullptr); rc < 0)
            throw std::runtime_error("cannot write " + path_.string() + ": " + ffmpegError(rc));
        headerWritten_ = true;
        firstTime_ = captureTime;
        // One below zero, so the first frame's time comes out as exactly 0.
        lastTime_ = -1;
    }

    std::filesystem::path path_;
    VideoCodec codec_;
    int width_;
    int height_;
    ffmpeg::OutputFormatPtr format_;
    ffmpeg::PacketPtr packet_;
    ffmpeg::PacketPtr held_;
    bool holding_ = false;
    // Gives a recording of a single picture a duration of at least one tick.
    std::int64_t lastDuration_ = 1;
    bool headerWritten_ = false;
    std::int64_t firstTime_ = 0;
    std::int64_t lastTime_ = -1;
};

std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The unsigned parameter matters: std::tolower is undefined for negative char values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

}  // namespace

// Only the last suffix counts, in any case: "a.mp4.H264" is raw H.264. MP4 carries no codec here
// because it takes either one.
std::optional<StreamRecorder::Format> StreamRecorder::formatFor(const std::filesystem::path& path) {
    const std::string extension = lowerExtension(path);
    if (extension == ".mp4")
        return Format{true, std::nullopt};
    if (extension == ".h264" || extension == ".264")
        return Format{false, VideoCodec::H264};
    if (extension == ".hevc" || extension == ".265" || extension == ".h265")
        return Format{false, VideoCodec::Hevc};
    return std::nullopt;
}

std::unique_ptr<StreamRecorder> StreamRecorder::create(const std::filesystem::path& path,
                                                       VideoCodec codec, int width, int height) {
    const std::optional<Format> format = formatFor(path);
    if (!format)
        throw std::runtime_error("cannot record to " + path.string() +
                                 ": name it .h264, .hevc or .mp4");
    if (format->mp4)
        return std::make_unique<Mp4Recorder>(path, codec, width, height);
    // Checked before a recorder is built, so a mismatch neither creates nor truncates the file.
    if (*format->rawCodec != codec)
        throw std::runtime_error(std::string("the stream is ") +
                                 (codec == VideoCodec::Hevc ? "HEVC" : "H.264") +
                                 ": record it to a ." + videoCodecName(codec) + " or .mp4 file");
    return std::make_unique<RawRecorder>(path);
}

void StreamRecorder::write(ByteSpan annexB, bool keyframe, std::int64_t captureTime) {
    // Frames before the first keyframe depend on pictures the file would not hold. Once started,
    // all frames pass.
    if (!started_ && !keyframe)
        return;
    started_ = true;
    append(annexB, keyframe, captureTime);
    // Set after append returns, like the counters below, so a first frame that failed to write
    // does not count.
    if (!firstFrameAt_)
        firstFrameAt_ = std::chrono::steady_clock::now();
    ++frames_;
    bytes_ += annexB.size();
}

// Collects the sets in stream order, each behind a four-byte start code whatever form the input
// used. The result is empty when there are none.
Bytes parameterSets(ByteSpan annexB, VideoCodec codec) {
    static constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
    Bytes sets;
    forEachNalUnit(annexB, [&](ByteSpan unit) {
        // The unit type sits in different bits of the first byte. For H.264, 0x67 gives 7, a
        // sequence parameter set, and 0x65 gives 5, a picture slice that is skipped. For HEVC,
        // 0x40 shifted right gives 32, the first of the three parameter set types.
        const unsigned type = codec == VideoCodec::Hevc ? (unit[0] >> 1) & 0x3f : unit[0] & 0x1f;
        const bool wanted =
            codec == VideoCodec::Hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
        if (wanted) {
            sets.insert(sets.end(), std::begin(kStartCode), std::end(kStartCode));
            sets.insert(sets.end(), unit.begin(), unit.end());
        }
    });
    return sets;
}

}  // namespace qv::device
