#include "qv_opus.h"

#include <opus/opus.h>

#include <cstdlib>

// The handle is a heap box around the libopus state. Encoder and decoder
// boxes look alike and one destroy function serves both (exported twice), so
// the box remembers which kind of state it holds.
struct qv_opus_handle {
    void* state;
    bool encoder;
};

namespace {

qv_opus_handle* box(void* state, bool encoder) {
    auto* handle = static_cast<qv_opus_handle*>(std::malloc(sizeof(qv_opus_handle)));
    if (!handle) {
        if (encoder) {
            opus_encoder_destroy(static_cast<OpusEncoder*>(state));
        } else {
            opus_decoder_destroy(static_cast<OpusDecoder*>(state));
        }
        return nullptr;
    }
    handle->state = state;
    handle->encoder = encoder;
    return handle;
}

void destroy(qv_opus_handle* handle) {
    if (!handle)
        return;
    if (handle->encoder) {
        opus_encoder_destroy(static_cast<OpusEncoder*>(handle->state));
    } else {
        opus_decoder_destroy(static_cast<OpusDecoder*>(handle->state));
    }
    std::free(handle);
}

}  // namespace

extern "C" {

qv_opus_handle* qv_opus_enc_create(int32_t sample_rate, int32_t channels, int32_t bitrate) {
    int error = OPUS_OK;
    OpusEncoder* encoder =
        opus_encoder_create(sample_rate, channels, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
    if (!encoder || error != OPUS_OK) {
        if (encoder)
            opus_encoder_destroy(encoder);
        return nullptr;
    }
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate));
    opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(5));
    return box(encoder, true);
}

int32_t qv_opus_encode(qv_opus_handle* encoder, const int16_t* pcm, int32_t frame_size,
                       uint8_t* out, int32_t out_capacity) {
    if (!encoder || !pcm || !out)
        return -1;
    return opus_encode(static_cast<OpusEncoder*>(encoder->state), pcm, frame_size, out,
                       out_capacity);
}

qv_opus_handle* qv_opus_dec_create(int32_t sample_rate, int32_t channels) {
    int error = OPUS_OK;
    OpusDecoder* decoder = opus_decoder_create(sample_rate, channels, &error);
    if (!decoder || error != OPUS_OK) {
        if (decoder)
            opus_decoder_destroy(decoder);
        return nullptr;
    }
    return box(decoder, false);
}

int32_t qv_opus_decode(qv_opus_handle* decoder, const uint8_t* packet, int32_t length, int16_t* pcm,
                       int32_t frame_size) {
    if (!decoder || !pcm)
        return -1;
    // No data at all asks libopus to conceal a lost packet.
    const bool lost = length <= 0 || !packet;
    return opus_decode(static_cast<OpusDecoder*>(decoder->state), lost ? nullptr : packet,
                       lost ? 0 : length, pcm, frame_size, 0);
}

void qv_opus_enc_destroy(qv_opus_handle* handle) {
    destroy(handle);
}

// The same function under its second name.
void qv_opus_dec_destroy(qv_opus_handle* handle) __attribute__((alias("qv_opus_enc_destroy")));

}  // extern "C"
