#pragma once

// A small Opus encoder and decoder behind plain exported functions, for
// callers that load the library by file name. PCM is signed 16-bit,
// interleaved; frame sizes count samples per channel. Handles belong to the
// caller until passed to a destroy function.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QV_OPUS_EXPORT __attribute__((visibility("default")))

typedef struct qv_opus_handle qv_opus_handle;

QV_OPUS_EXPORT qv_opus_handle* qv_opus_enc_create(int32_t sample_rate, int32_t channels,
                                                  int32_t bitrate);
QV_OPUS_EXPORT int32_t qv_opus_encode(qv_opus_handle* encoder, const int16_t* pcm,
                                      int32_t frame_size, uint8_t* out, int32_t out_capacity);
QV_OPUS_EXPORT void qv_opus_enc_destroy(qv_opus_handle* handle);

QV_OPUS_EXPORT qv_opus_handle* qv_opus_dec_create(int32_t sample_rate, int32_t channels);
QV_OPUS_EXPORT int32_t qv_opus_decode(qv_opus_handle* decoder, const uint8_t* packet,
                                      int32_t length, int16_t* pcm, int32_t frame_size);
QV_OPUS_EXPORT void qv_opus_dec_destroy(qv_opus_handle* handle);

#ifdef __cplusplus
}
#endif
