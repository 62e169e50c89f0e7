#include "video_encoder.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <thread>

#include "annex_b.h"
#include "colour/bgra_to_yuv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace qvhc {

namespace {

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

int bufferSizeFor(int64_t bitrate, int32_t fps) {
    // Two frames' worth of bits: the smallest buffer that still lets a
    // keyframe through without starving the following frames.
    const int64_t size = (bitrate / fps) * 2;
    return size > INT_MAX ? INT_MAX : int(size);
}

// Low-latency private options per encoder family, matched by substring, first
// match wins. Every family: no lookahead, no frame reordering, forced
// keyframes become IDR frames (so a client can start decoding at any of them).
void setPrivateOptions(const std::string& name, AVDictionary** opts) {
    if (contains(name, "nvenc")) {
        // Fastest preset, ultra-low-latency tuning, CBR, no output delay.
        av_dict_set(opts, "preset", "p1", 0);
        av_dict_set(opts, "tune", "ull", 0);
        av_dict_set(opts, "zerolatency", "1", 0);
        av_dict_set(opts, "rc", "cbr", 0);
        av_dict_set(opts, "delay", "0", 0);
        av_dict_set(opts, "forced-idr", "1", 0);
    } else if (contains(name, "vaapi")) {
        // CBR and a single frame in flight between submit and output.
        av_dict_set(opts, "rc_mode", "CBR", 0);
        av_dict_set(opts, "async_depth", "1", 0);
    } else if (contains(name, "libx264")) {
        // ultrafast keeps a 1080p frame at 60 fps within one core's budget on
        // desktop content; zerolatency removes lookahead and frame threading
        // (it uses sliced threads, so a frame comes out as it goes in).
        av_dict_set(opts, "preset", "ultrafast", 0);
        av_dict_set(opts, "tune", "zerolatency", 0);
        av_dict_set(opts, "forced-idr", "1", 0);
    } else if (contains(name, "libx265")) {
        // Same reasoning as x264; x265 prints a banner on open unless told not to.
        av_dict_set(opts, "preset", "ultrafast", 0);
        av_dict_set(opts, "tune", "zerolatency", 0);
        av_dict_set(opts, "forced-idr", "1", 0);
        av_dict_set(opts, "x265-params", "log-level=error", 0);
    }
}

constexpr const char* kRenderNode = "/dev/dri/renderD128";

// A pool of NV12 surfaces on the VA-API device, for encoders that take only
// GPU surfaces; null when the device or the pool cannot be made.
qv::ffmpeg::BufferPtr makeVaapiFrames(int32_t width, int32_t height) {
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, kRenderNode, nullptr, 0) < 0) {
        return nullptr;
    }
    // The pool keeps its own reference to the device.
    const qv::ffmpeg::BufferPtr deviceRef(device);
    qv::ffmpeg::BufferPtr frames(av_hwframe_ctx_alloc(device));
    if (!frames) {
        return nullptr;
    }
    auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
    pool->format = AV_PIX_FMT_VAAPI;
    pool->sw_format = AV_PIX_FMT_NV12;
    pool->width = width;
    pool->height = height;
    // One being encoded, one being uploaded, and the encoder's reference.
    pool->initial_pool_size = 4;
    if (av_hwframe_ctx_init(frames.get()) < 0) {
        return nullptr;
    }
    return frames;
}

struct QuietLog {
    QuietLog() { av_log_set_level(AV_LOG_QUIET); }
    ~QuietLog() { av_log_set_level(AV_LOG_ERROR); }
};

}  // namespace

VideoEncoder::CandidateLists VideoEncoder::platformCandidates() {
    const bool nvidia = access("/dev/nvidiactl", F_OK) == 0;
    const bool vaapi = access(kRenderNode, F_OK) == 0;
    CandidateLists lists;
    if (nvidia) {
        lists.hevc.push_back({"hevc_nvenc", true});
        lists.h264.push_back({"h264_nvenc", true});
    }
    if (vaapi) {
        lists.hevc.push_back({"hevc_vaapi", true});
        lists.h264.push_back({"h264_vaapi", true});
    }
    lists.hevc.push_back({"libx265", false});
    // libx264 through its own API first; through libavcodec should that fail.
    lists.h264.push_back({"x264", false});
    lists.h264.push_back({"libx264", false});
    return lists;
}

VideoEncoder::VideoEncoder(Clock& clock, CandidateLists candidates)
    : clock_(clock), candidates_(std::move(candidates)) {}

VideoEncoder::~VideoEncoder() {
    close();
}

void VideoEncoder::close() {
    packet_.reset();
    x264_.reset();
    surface_.reset();
    surfaces_.reset();
    frame_.reset();
    context_.reset();
    scaler_.reset();
    scalerWidth_ = scalerHeight_ = 0;
    keptValid_ = false;
    name_.clear();
}

bool VideoEncoder::open(int32_t width, int32_t height, int32_t fps, int64_t bitrate,
                        bool wantHevc) {
    close();
    width_ = width & ~1;
    height_ = height & ~1;
    fps_ = fps <= 0 ? 30 : fps;
    bitrate_ = bitrate;
    pendingBitrate_ = 0;
    paramSetCache_.clear();
    highestOutputPts_ = lastPts_ = -1;
    if (width_ <= 0 || height_ <= 0 || bitrate_ <= 0) {
        return false;
    }
    QuietLog quiet;
    return search(wantHevc);
}

bool VideoEncoder::search(bool hevcFirst) {
    if (hevcFirst) {
        for (const auto& c : candidates_.hevc) {
            if (openCandidate(c)) {
                hevc_ = true;
                return true;
            }
        }
    }
    for (const auto& c : candidates_.h264) {
        if (openCandidate(c)) {
            hevc_ = false;
            return true;
        }
    }
    return false;
}

namespace {

// One thread per core. Under zerolatency x264 splits each frame into slices
// across them, which shortens the time from capture to packet without holding
// frames back. Not libavcodec's automatic count: that gives it more slices
// than cores (3 on 2), and the extra hand-over showed as a longer and more
// ragged capture-to-packet time.
int x264Threads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

// The picture the conversion writes; null when it cannot be allocated.
qv::ffmpeg::FramePtr makePicture(AVPixelFormat format, int32_t width, int32_t height) {
    qv::ffmpeg::FramePtr frame(av_frame_alloc());
    if (!frame) {
        return nullptr;
    }
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    return frame;
}

}  // namespace

bool VideoEncoder::openX264() {
    qv::ffmpeg::FramePtr frame = makePicture(AV_PIX_FMT_NV12, width_, height_);
    if (!frame) {
        return false;
    }
    X264Encoder::Settings settings;
    settings.width = width_;
    settings.height = height_;
    settings.fps = fps_;
    settings.bitrate = bitrate_;
    settings.bufferBits = bufferSizeFor(bitrate_, fps_);
    settings.threads = x264Threads();
    x264_ = X264Encoder::open(settings);
    if (!x264_) {
        return false;
    }
    frame_ = std::move(frame);
    name_ = "x264";
    liveBitrate_ = true;
    return true;
}

bool VideoEncoder::openCandidate(const Candidate& candidate) {
    if (candidate.name == "x264") {
        return openX264();
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(candidate.name.c_str());
    if (!codec) {
        return false;
    }
    qv::ffmpeg::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        return false;
    }
    // The picture the conversion writes: NV12 when the encoder takes it,
    // otherwise I420. An encoder of GPU surfaces gets NV12 uploaded.
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    bool surfacesOnly = false;
    if (codec->pix_fmts && codec->pix_fmts[0] != AV_PIX_FMT_NONE) {
        bool nv12 = false;
        bool yuv420p = false;
        bool vaapi = false;
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
            nv12 = nv12 || *p == AV_PIX_FMT_NV12;
            yuv420p = yuv420p || *p == AV_PIX_FMT_YUV420P;
            vaapi = vaapi || *p == AV_PIX_FMT_VAAPI;
        }
        if (nv12) {
            format = AV_PIX_FMT_NV12;
        } else if (vaapi && !yuv420p) {
            format = AV_PIX_FMT_NV12;
            surfacesOnly = true;
        } else if (!yuv420p) {
            return false;
        }
    }
    qv::ffmpeg::BufferPtr surfaces;
    qv::ffmpeg::FramePtr surface;
    if (surfacesOnly) {
        surfaces = makeVaapiFrames(width_, height_);
        surface.reset(av_frame_alloc());
        if (!surfaces || !surface) {
            return false;
        }
        ctx->hw_frames_ctx = av_buffer_ref(surfaces.get());
        if (!ctx->hw_frames_ctx) {
            return false;
        }
    }
    ctx->width = width_;
    ctx->height = height_;
    ctx->pix_fmt = surfacesOnly ? AV_PIX_FMT_VAAPI : format;
    ctx->time_base = AVRational{1, 1000000};  // timestamps are capture microseconds
    ctx->framerate = AVRational{fps_, 1};
    ctx->bit_rate = bitrate_;
    ctx->rc_max_rate = bitrate_;
    ctx->rc_buffer_size = bufferSizeFor(bitrate_, fps_);
    ctx->gop_size = 10 * fps_;
    ctx->max_b_frames = 0;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->color_primaries = AVCOL_PRI_BT709;
    ctx->color_trc = AVCOL_TRC_BT709;
    ctx->colorspace = AVCOL_SPC_BT709;
    ctx->color_range = AVCOL_RANGE_MPEG;
    // libx264 with the thread count of the own-API path; x265 given a count
    // would hold frames back, so it keeps its own.
    ctx->thread_count = candidate.name == "libx264" ? x264Threads() : 0;

    AVDictionary* opts = nullptr;
    setPrivateOptions(candidate.name, &opts);
    const int rc = avcodec_open2(ctx.get(), codec, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        return false;
    }
    qv::ffmpeg::FramePtr frame = makePicture(format, width_, height_);
    qv::ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!frame || !packet) {
        return false;
    }
    context_ = std::move(ctx);
    frame_ = std::move(frame);
    surfaces_ = std::move(surfaces);
    surface_ = std::move(surface);
    packet_ = std::move(packet);
    name_ = candidate.name;
    // libx264 reads the context's rate fields before every frame and
    // reconfigures itself, so it changes rate without a new keyframe.
    liveBitrate_ = contains(name_, "nvenc") || name_ == "libx264";
    return true;
}

bool VideoEncoder::inputIsNv12() const {
    return frame_ && frame_->format == AV_PIX_FMT_NV12;
}

void VideoEncoder::setBitrate(int64_t bitrate) {
    if (bitrate > 0 && bitrate != bitrate_) {
        pendingBitrate_ = bitrate;
    }
}

bool VideoEncoder::applyPendingBitrate(bool& forceKeyframe) {
    const int64_t wanted = pendingBitrate_;
    pendingBitrate_ = 0;
    if (wanted <= 0) {
        return true;
    }
    if (x264_) {
        bitrate_ = wanted;
        return x264_->setBitrate(wanted, bufferSizeFor(wanted, fps_));
    }
    if (liveBitrate_) {
        bitrate_ = wanted;
        context_->bit_rate = wanted;
        context_->rc_max_rate = wanted;
        context_->rc_buffer_size = bufferSizeFor(wanted, fps_);
        return true;
    }
    const int64_t now = clock_.nowUs();
    // A new encoder costs a keyframe; small changes or changes in quick
    // succession are not worth one.
    if (std::llabs(bitrate_ - wanted) * 4 < bitrate_ || now - lastReopen_ < 3'000'000) {
        pendingBitrate_ = wanted;
        return true;
    }
    const std::string base = name_.substr(0, name_.find(' '));
    const Candidate again{base, !contains(name_, "(sw)")};
    const bool wasHevc = hevc_;
    close();
    bitrate_ = wanted;
    QuietLog quiet;
    if (!openCandidate(again) && !search(wasHevc)) {
        return false;
    }
    lastReopen_ = now;
    forceKeyframe = true;
    return true;
}

namespace {

// Below this many rows, or pixels, a split costs more in hand-over than it saves.
constexpr int32_t kMinRowsToSplit = 256;
constexpr int64_t kMinPixelsToSplit = 256 * 1024;

}  // namespace

SwsContext* VideoEncoder::makeScaler(int32_t sourceWidth, int32_t sourceHeight) {
    const bool sameSize = sourceWidth == width_ && sourceHeight == height_;
    SwsContext* scaler = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, width_,
                                        height_, AVPixelFormat(frame_->format),
                                        sameSize ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr,
                                        nullptr);
    if (scaler) {
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Source full-range RGB, destination limited-range BT.709 YCbCr, as
        // the stream's colour description tells the decoder.
        sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    return scaler;
}

bool VideoEncoder::scaleWhole(const CapturedFrame& frame) {
    if (!scaler_ || scalerWidth_ != frame.width || scalerHeight_ != frame.height) {
        scaler_.reset(makeScaler(frame.width, frame.height));
        scalerWidth_ = scaler_ ? frame.width : 0;
        scalerHeight_ = scaler_ ? frame.height : 0;
        if (!scaler_) {
            return false;
        }
    }
    const uint8_t* src[4] = {frame.pixels, nullptr, nullptr, nullptr};
    const int srcStride[4] = {frame.stride, 0, 0, 0};
    return sws_scale(scaler_.get(), src, srcStride, 0, frame.height, frame_->data,
                     frame_->linesize) > 0;
}

void VideoEncoder::convertChanged(const CapturedFrame& frame) {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = width_;
    int32_t bottom = height_;
    if (keptValid_ && frame.changedBottom >= 0) {
        top = frame.changedTop;
        bottom = frame.changedBottom;
        if (frame.changedRight >= 0) {
            left = frame.changedLeft;
            right = frame.changedRight;
        }
    }
    const bool nv12 = frame_->format == AV_PIX_FMT_NV12;
    const Yuv420Target target{frame_->data[0], frame_->linesize[0],
                              frame_->data[1], frame_->linesize[1],
                              nv12 ? nullptr : frame_->data[2], nv12 ? 0 : frame_->linesize[2]};
    auto convert = [&frame, &target, left, right](int32_t from, int32_t to) {
        convertBgraToYuv420(frame.pixels, frame.stride, frame.width, frame.height, target, left,
                            from, right, to);
    };
    const int32_t rows = bottom - top;
    const bool split = rows >= kMinRowsToSplit &&
                       int64_t(rows) * int64_t(right - left) >= kMinPixelsToSplit &&
                       std::thread::hardware_concurrency() > 1;
    if (!split) {
        convert(top, bottom);
        return;
    }
    if (!helper_) {
        helper_ = std::make_unique<HelperThread>();
    }
    // Even, so that each half holds whole chroma rows.
    const int32_t middle = (top + rows / 2) & ~1;
    helper_->start([&convert, middle, bottom] {
        convert(middle, bottom);
        return true;
    });
    convert(top, middle);
    helper_->wait();
}

bool VideoEncoder::fillFrame(const CapturedFrame& frame) {
    if (av_frame_make_writable(frame_.get()) < 0) {
        return false;
    }
    const bool useNv12 = frame.luma && frame.chroma && inputIsNv12() && frame.width == width_ &&
                         frame.height == height_;
    if (useNv12) {
        keptValid_ = false;
        av_image_copy_plane(frame_->data[0], frame_->linesize[0], frame.luma, frame.lumaStride,
                            width_, height_);
        av_image_copy_plane(frame_->data[1], frame_->linesize[1], frame.chroma, frame.chromaStride,
                            width_, height_ / 2);
        return true;
    }
    if (!frame.pixels) {
        return false;
    }
    const bool ownFormat =
        frame_->format == AV_PIX_FMT_NV12 || frame_->format == AV_PIX_FMT_YUV420P;
    if (frame.width != width_ || frame.height != height_ || !ownFormat) {
        keptValid_ = false;
        return scaleWhole(frame);
    }
    // Straight from the source's memory into the encoder's picture, and only
    // what changed since the picture it already holds.
    convertChanged(frame);
    keptValid_ = true;
    return true;
}

int64_t VideoEncoder::nextPts(int64_t captureTime) {
    lastPts_ = std::max(captureTime, lastPts_ + 1);
    return lastPts_;
}

bool VideoEncoder::encodeX264(const CapturedFrame& frame, bool hinted, int64_t pts,
                              bool forceKeyframe, std::vector<uint8_t>& out, bool& isKeyframe) {
    X264Encoder::Changed changed;
    if (hinted) {
        const bool wholeRows = frame.changedRight < 0;
        changed.left = wholeRows ? 0 : frame.changedLeft;
        changed.right = wholeRows ? width_ : frame.changedRight;
        changed.top = frame.changedTop;
        changed.bottom = frame.changedBottom;
    }
    const X264Encoder::Picture picture{
        frame_->data[0], frame_->linesize[0], frame_->data[1], frame_->linesize[1], pts,
        forceKeyframe};
    out.clear();
    isKeyframe = false;
    int64_t outPts = -1;
    if (!x264_->encode(picture, hinted ? &changed : nullptr, out, isKeyframe, outPts)) {
        // x264 never saw this picture's changes: the next one is analysed whole.
        keptValid_ = false;
        return false;
    }
    highestOutputPts_ = std::max(highestOutputPts_, outPts);
    const std::vector<uint8_t>& sets = x264_->parameterSets();
    annexb::completeKeyframe(out, isKeyframe, false, paramSetCache_, sets.data(), sets.size());
    return true;
}

bool VideoEncoder::encode(const CapturedFrame& frame, bool forceKeyframe, std::vector<uint8_t>& out,
                          bool& isKeyframe) {
    if (!isOpen() || (!frame.pixels && !frame.luma) || frame.width <= 0 || frame.height <= 0) {
        return false;
    }
    const bool nv12Usable = frame.luma && frame.chroma && inputIsNv12() && frame.width == width_ &&
                            frame.height == height_;
    if (!nv12Usable && !frame.pixels) {
        return false;
    }
    if (!applyPendingBitrate(forceKeyframe)) {
        return false;
    }
    // Hints need the encoder's picture to be the last one plus this frame's
    // changes, which only the conversion of what changed guarantees.
    const bool wasKept = keptValid_;
    if (!fillFrame(frame)) {
        return false;
    }
    if (x264_) {
        const bool hinted = wasKept && keptValid_ && frame.changedBottom >= 0;
        return encodeX264(frame, hinted, nextPts(frame.captureTime), forceKeyframe, out,
                          isKeyframe);
    }
    AVFrame* picture = frame_.get();
    if (surfaces_) {
        // The converted picture goes up into a surface from the pool.
        av_frame_unref(surface_.get());
        if (av_hwframe_get_buffer(surfaces_.get(), surface_.get(), 0) < 0 ||
            av_hwframe_transfer_data(surface_.get(), frame_.get(), 0) < 0) {
            return false;
        }
        picture = surface_.get();
    }
    picture->pts = nextPts(frame.captureTime);
    picture->pict_type = forceKeyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    picture->key_frame = forceKeyframe ? 1 : 0;

    const int sent = avcodec_send_frame(context_.get(), picture);
    if (surfaces_) {
        // The encoder holds its own reference to the surface.
        av_frame_unref(surface_.get());
    }
    if (sent < 0) {
        return false;
    }
    out.clear();
    isKeyframe = false;
    bool any = false;
    while (avcodec_receive_packet(context_.get(), packet_.get()) == 0) {
        any = true;
        annexb::appendPacket(packet_->data, size_t(packet_->size), out);
        if (packet_->flags & AV_PKT_FLAG_KEY) {
            isKeyframe = true;
        }
        if (packet_->pts != AV_NOPTS_VALUE && packet_->pts > highestOutputPts_) {
            highestOutputPts_ = packet_->pts;
        }
        av_packet_unref(packet_.get());
    }
    if (!any) {
        return false;
    }
    annexb::completeKeyframe(out, isKeyframe, hevc_, paramSetCache_, context_->extradata,
                             size_t(std::max(context_->extradata_size, 0)));
    return true;
}

}  // namespace qvhc
