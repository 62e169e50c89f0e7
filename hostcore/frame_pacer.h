#pragma once

#include <cstdint>

namespace qvhc {

// Keeps the frames a session encodes at or below its rate: a token bucket in
// which passing time earns credit and each encode spends one frame interval.
// So the rate never exceeds the target over time, while
// - the encoder's own time does not stretch the interval (spacing from when
//   the packet left would turn 60 fps into 36 with a software encoder taking
//   11 ms per 1080p frame), and
// - a frame that arrives late does not hold back the frames after it.
//
// The second point sizes the bucket. A source on the session's own rhythm
// (a 60 Hz screen at 60 fps) is only ever late, never early, by scheduling
// and display-server work. A frame later than the bucket can absorb forces a
// wait, and after that wait every following frame on the same rhythm waits
// just as long, for as long as the two rhythms stay matched: with room for
// half an interval of lateness, a loaded machine settled on a constant extra
// 8 ms from capture to packet in about half of its runs. The bucket holds
// two and a half intervals, so lateness up to one and a half is absorbed.
// The price is that after an idle spell a faster source gets up to three
// frames out in quick succession before the rate holds again.
class FramePacer {
public:
    // Credit for exactly one frame: the first goes out at once, and a start
    // is no burst.
    FramePacer(int64_t nowUs, int64_t intervalUs);

    // Microseconds until a frame may start encoding (0: at once).
    int64_t waitUs(int64_t nowUs, int64_t intervalUs);
    // A frame started encoding.
    void spend(int64_t intervalUs) { credit_ -= intervalUs; }
    // Its encode failed: nothing was sent.
    void refund(int64_t intervalUs) { credit_ += intervalUs; }

private:
    int64_t credit_;
    int64_t creditTime_;
};

}  // namespace qvhc
