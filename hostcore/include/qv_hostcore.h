// The host core's flat C interface. The application loads libqv_hostcore.so
// by file name and resolves these functions one by one, so every signature
// here is part of a binary contract: fixed-width types only, int32 results
// (1 success, 0 failure unless stated), no exceptions, no error text.
//
// Buffers handed to a DeliveryCallback belong to the receiver, who releases
// them with qvhc_free. Buffers passed in stay the caller's.
#ifndef QV_HOSTCORE_H
#define QV_HOSTCORE_H

#include <stdint.h>

#if defined(_WIN32)
#define QVHC_EXPORT __declspec(dllexport)
#else
#define QVHC_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Delivery kinds (all integers little-endian):
//   0 video: byte 0 frame type (2 delta, 3 keyframe), bytes 1-8 capture time
//     in microseconds since 1970, bytes 9-16 time the packet left the encoder,
//     then the H.264/HEVC Annex B stream; keyframes carry the parameter sets.
//   1 cursor shape: uint16 w, h, hotspot x, hotspot y, then w*h R,G,B,A pixels.
//   2 cursor position: uint16 x, y in encoded-picture pixels.
//   3 event: the 12 ASCII bytes "windowClosed".
typedef void (*qvhc_delivery_callback)(int32_t kind, uint8_t* data, int32_t length);

enum {
    QVHC_KIND_VIDEO = 0,
    QVHC_KIND_CURSOR_SHAPE = 1,
    QVHC_KIND_CURSOR_POSITION = 2,
    QVHC_KIND_EVENT = 3,
    QVHC_KIND_DATAGRAM = 4
};

// Stops any session and starts capturing a display (negative id: the primary).
// 1 on success with the four outputs written; 0 on failure, outputs untouched.
QVHC_EXPORT int32_t qvhc_start(int32_t maxWidth, int32_t maxHeight, int32_t fps, int64_t bitrate,
                               int32_t hevc, int32_t displayId, qvhc_delivery_callback cb,
                               int32_t* outWidth, int32_t* outHeight, int32_t* outHevc,
                               int32_t* outDisplayId);

// Ends the session if any and waits for its worker. Never call it from inside
// the delivery callback.
QVHC_EXPORT void qvhc_stop(void);

// Asks the running session for a keyframe; no-op without a session.
QVHC_EXPORT void qvhc_keyframe(void);

// New target bit rate for the running session; ignored unless positive.
QVHC_EXPORT void qvhc_set_bitrate(int64_t bitsPerSecond);

// Describes the running encoder; "" without a session. The text stays valid
// until the next start or stop.
QVHC_EXPORT const char* qvhc_encoder_name(void);

// JSON array of displays, each {"id":N,"x":N,"y":N,"width":N,"height":N,"primary":B}.
// When buf is non-null and the document (L bytes) is shorter than capacity,
// copies it with a terminating zero and returns L; otherwise returns L + 1
// and writes nothing. 0 or less: no document.
QVHC_EXPORT int32_t qvhc_displays(char* buf, int32_t capacity);

// Releases a buffer that the library handed to a callback.
QVHC_EXPORT void qvhc_free(void* p);

#ifdef __cplusplus
}
#endif

#endif
