#include "x264_encoder.h"

#include <algorithm>
#include <cstddef>

extern "C" {
#include <x264.h>
}

namespace qvhc {

namespace {

constexpr int32_t kMbSize = 16;

int32_t kbit(int64_t bits) {
    return int32_t(std::clamp<int64_t>(bits / 1000, 1, INT32_MAX));
}

}  // namespace

void X264Encoder::Handle::operator()(x264_t* encoder) const {
    x264_encoder_close(encoder);
}

std::unique_ptr<X264Encoder> X264Encoder::open(const Settings& settings) {
    auto params = std::make_unique<x264_param_t>();
    if (settings.width <= 0 || settings.height <= 0 || settings.bitrate <= 0 ||
        x264_param_default_preset(params.get(), "ultrafast", "zerolatency") < 0) {
        return nullptr;
    }
    x264_param_t& p = *params;
    p.i_log_level = X264_LOG_ERROR;
    p.i_threads = settings.threads;
    p.i_width = settings.width;
    p.i_height = settings.height;
    p.i_csp = X264_CSP_NV12;
    p.i_fps_num = uint32_t(settings.fps);
    p.i_fps_den = 1;
    p.i_timebase_num = 1;  // timestamps are capture microseconds
    p.i_timebase_den = 1'000'000;
    p.i_keyint_max = 10 * settings.fps;
    p.i_bframe = 0;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = kbit(settings.bitrate);
    p.rc.i_vbv_max_bitrate = kbit(settings.bitrate);
    p.rc.i_vbv_buffer_size = kbit(settings.bufferBits);
    // Limited-range BT.709, as the converter writes it.
    p.vui.i_colorprim = 1;
    p.vui.i_transfer = 1;
    p.vui.i_colmatrix = 1;
    p.vui.b_fullrange = 0;
    p.analyse.b_mb_info = 1;
    // Every keyframe carries SPS and PPS, in Annex B form.
    p.b_repeat_headers = 1;
    p.b_annexb = 1;
    std::unique_ptr<x264_t, Handle> encoder(x264_encoder_open(&p));
    if (!encoder) {
        return nullptr;
    }
    std::unique_ptr<X264Encoder> self(new X264Encoder(std::move(encoder), std::move(params)));
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(self->encoder_.get(), &nals, &count) < 0) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        if (nals[i].i_type == NAL_SPS || nals[i].i_type == NAL_PPS) {
            self->parameterSets_.insert(self->parameterSets_.end(), nals[i].p_payload,
                                        nals[i].p_payload + nals[i].i_payload);
        }
    }
    return self;
}

X264Encoder::X264Encoder(std::unique_ptr<x264_t, Handle> encoder,
                         std::unique_ptr<x264_param_t> params)
    : encoder_(std::move(encoder)),
      params_(std::move(params)),
      mbWidth_((params_->i_width + kMbSize - 1) / kMbSize),
      mbHeight_((params_->i_height + kMbSize - 1) / kMbSize),
      mbInfo_(size_t(mbWidth_) * size_t(mbHeight_)) {}

X264Encoder::~X264Encoder() = default;

bool X264Encoder::setBitrate(int64_t bitrate, int32_t bufferBits) {
    params_->rc.i_bitrate = kbit(bitrate);
    params_->rc.i_vbv_max_bitrate = kbit(bitrate);
    params_->rc.i_vbv_buffer_size = kbit(bufferBits);
    return x264_encoder_reconfig(encoder_.get(), params_.get()) == 0;
}

void X264Encoder::markUnchanged(const Changed& changed) {
    const int32_t left = std::clamp(changed.left / kMbSize, 0, mbWidth_);
    const int32_t right = std::clamp((changed.right + kMbSize - 1) / kMbSize, left, mbWidth_);
    const int32_t top = std::clamp(changed.top / kMbSize, 0, mbHeight_);
    const int32_t bottom = std::clamp((changed.bottom + kMbSize - 1) / kMbSize, top, mbHeight_);
    std::fill(mbInfo_.begin(), mbInfo_.end(), uint8_t(X264_MBINFO_CONSTANT));
    for (int32_t y = top; y < bottom; ++y) {
        const auto row = mbInfo_.begin() + ptrdiff_t(y) * mbWidth_;
        std::fill(row + left, row + right, uint8_t(0));
    }
}

bool X264Encoder::encode(const Picture& picture, const Changed* changed,
                         std::vector<uint8_t>& out, bool& isKeyframe, int64_t& pts) {
    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_NV12;
    in.img.i_plane = 2;
    in.img.plane[0] = const_cast<uint8_t*>(picture.luma);
    in.img.i_stride[0] = picture.lumaStride;
    in.img.plane[1] = const_cast<uint8_t*>(picture.chroma);
    in.img.i_stride[1] = picture.chromaStride;
    in.i_pts = picture.pts;
    // A forced keyframe is an IDR frame, so a client can start decoding at it.
    in.i_type = picture.forceKeyframe ? X264_TYPE_IDR : X264_TYPE_AUTO;
    if (changed) {
        markUnchanged(*changed);
        in.prop.mb_info = mbInfo_.data();
    }
    x264_picture_t done;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int size = x264_encoder_encode(encoder_.get(), &nals, &count, &in, &done);
    if (size <= 0 || count <= 0) {
        return false;
    }
    // The units of a frame lie one after the other in memory.
    out.insert(out.end(), nals[0].p_payload, nals[0].p_payload + size);
    isKeyframe = done.b_keyframe != 0;
    pts = done.i_pts;
    return true;
}

}  // namespace qvhc
