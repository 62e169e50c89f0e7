// The host core's flat C interface, the one statement of it: the library,
// the application's binding and the scripted test library all include this
// file. The application loads libqv_hostcore.so by file name and resolves
// these functions one by one, so every signature here is part of a binary
// contract: fixed-width types only, int32 results (1 success, 0 failure
// unless stated), no exceptions, no error text. A library may lack some
// exports (features that come later); the application then leaves them off.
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
//   3 event: the ASCII text "windowClosed" (the captured window is gone), or
//     "captureLost" (the picture source cannot be reopened; the session
//     keeps retrying and resumes on its own when the source is back).
//   4 datagram (UDP receive callback only): byte 0 the sender's family (4 or
//     6), bytes 1-16 its address (IPv4 in bytes 1-4, zeros after), bytes
//     17-18 its port, then the payload.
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

// Stops any session and starts capturing one top-level window. 1 on success
// with the three outputs written; 0 on failure, outputs untouched.
QVHC_EXPORT int32_t qvhc_start_window(int64_t window, int32_t maxWidth, int32_t maxHeight,
                                      int32_t fps, int64_t bitrate, int32_t hevc,
                                      qvhc_delivery_callback cb, int32_t* outWidth,
                                      int32_t* outHeight, int32_t* outHevc);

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

// Where the desktop asks the user before its screen may be shared (Wayland):
// what that permission is doing now.
enum {
    QVHC_SHARING_FREE = 0,     // nothing asked, or sharing allowed
    QVHC_SHARING_ASKING = 1,   // the desktop's dialog is waiting for the user
    QVHC_SHARING_REFUSED = 2,  // the user refused at the last ask; the next viewer asks again
};
QVHC_EXPORT int32_t qvhc_sharing_state(void);

// Releases a buffer that the library handed to a callback.
QVHC_EXPORT void qvhc_free(void* p);

// Binds one UDP port on IPv4 and IPv6 (closing any endpoint already open) and
// delivers every datagram received there to receive as kind 4, on the
// endpoint's own thread. 1 when at least one family is bound; 0 otherwise,
// also for a null receive or a port outside 0..65535.
QVHC_EXPORT int32_t qvhc_udp_open(int32_t port, qvhc_delivery_callback receive);

// Queues one datagram for address (4 bytes IPv4 or 16 bytes IPv6, network
// order) and port, copying data; never waits for the network. Ignored without
// an endpoint, with a null pointer, length <= 0, another address length or a
// port outside 0..65535. Beyond 1400 waiting datagrams the oldest are dropped.
QVHC_EXPORT void qvhc_udp_send(const uint8_t* address, int32_t addressLength, int32_t port,
                               const uint8_t* data, int32_t length);

// Datagrams waiting to be sent; 0 without an endpoint.
QVHC_EXPORT int32_t qvhc_udp_queued(void);

// Stops the endpoint and drops what is still queued; no receive callback runs
// after it returns. Never call it from inside that callback.
QVHC_EXPORT void qvhc_udp_close(void);

// ---- Input ----
// Every input call is serialised and runs on the caller's thread.
// Pointer at (x, y) in a width x height picture with buttons as bits (1 left,
// 2 middle, 4 right, 8 one wheel step up, 16 one step down; the wheel bits
// act when newly set); ignored unless width and height are positive.
QVHC_EXPORT void qvhc_pointer(int32_t x, int32_t y, int32_t buttons, int32_t width, int32_t height);
// One unit is 3/120 of a wheel notch; positive dy scrolls the content down.
QVHC_EXPORT void qvhc_scroll(int32_t dx, int32_t dy);
// keyCode is an X11 keysym: Latin-1 characters are their own code, other
// characters 0x01000000 plus the code point, special keys their keysym.
QVHC_EXPORT void qvhc_key(int32_t keyCode, int32_t down);
// Phase 0 down, 1 move, 2 up, 3 hover, other out of range; pressure -1.0 when
// absent. Ignored unless width and height are positive.
QVHC_EXPORT void qvhc_pen(int32_t x, int32_t y, int32_t phase, double pressure, int32_t tiltX,
                          int32_t tiltY, int32_t eraser, int32_t width, int32_t height);
// Contacts in groups of four int32: id, phase, x, y. Ignored unless contacts
// is non-null, count <= 10 and width and height are positive.
QVHC_EXPORT void qvhc_touch(const int32_t* contacts, int32_t count, int32_t width, int32_t height);
// 1 when touch can be injected.
QVHC_EXPORT int32_t qvhc_touch_available(void);

// ---- Apps and windows ----
// JSON arrays by the rule of qvhc_displays.
QVHC_EXPORT int32_t qvhc_apps(char* buf, int32_t capacity);
// An app's icon as PNG: > 0 bytes written; 0 no icon; < 0 the negated size needed.
QVHC_EXPORT int32_t qvhc_icon(const char* bundle, uint8_t* buf, int32_t capacity);
QVHC_EXPORT void qvhc_launch(const char* launch);
// The user's top-level windows, front to back, each
// {"id":I,"pid":P,"app":A,"bundle":B,"title":T} with ,"minimized":true added
// for a minimised one.
QVHC_EXPORT int32_t qvhc_windows(char* buf, int32_t capacity);
// Puts back every window fitted earlier except `window` (0: all of them).
QVHC_EXPORT void qvhc_windows_restore(int64_t window);
// Fits a window to a width x height picture, centred in its work area; the
// first fit remembers where it was. Waits for the window manager.
QVHC_EXPORT void qvhc_window_fit(int64_t window, int32_t width, int32_t height);

// ---- Menus and text editing ----
// With menuBar 0 right-clicks at (x, y) in the width x height picture and reads
// the context menu that opens; otherwise reads the captured window's menu bar.
// Waits for the automation worker. The JSON length when it fits (copied with a
// terminating zero), else 0.
QVHC_EXPORT int32_t qvhc_menu(int32_t x, int32_t y, int32_t width, int32_t height, int32_t menuBar,
                              char* buf, int32_t capacity);
// Picks an item of the menu handed out last; path holds depth item indexes.
QVHC_EXPORT void qvhc_menu_pick(int32_t menuId, const int32_t* path, int32_t depth);
// The latest text-field snapshot; its length when it fits, else 0. Never waits.
QVHC_EXPORT int32_t qvhc_text_state(char* buf, int32_t capacity);
// Replaces a range of the focused field and/or sets its selection; -1 stands
// for an absent value. text holds length UTF-16 units followed by a zero unit.
QVHC_EXPORT void qvhc_text_edit(int32_t replaceStart, int32_t replaceEnd, const uint16_t* text,
                                int32_t length, int32_t selectStart, int32_t selectEnd);

// ---- Machine ----
// JSON object by the rule of qvhc_displays.
QVHC_EXPORT int32_t qvhc_machine_stats(char* buf, int32_t capacity);
// 1 while the session is locked.
QVHC_EXPORT int32_t qvhc_session_locked(void);
// Sends the password (length UTF-16 units, no terminator) to the lock-screen
// service; the caller wipes its buffer afterwards.
QVHC_EXPORT int32_t qvhc_unlock(const uint16_t* password, int32_t length);
QVHC_EXPORT void qvhc_wake(void);
QVHC_EXPORT void qvhc_keep_awake(int32_t on);

#ifdef __cplusplus
}
#endif

#endif
