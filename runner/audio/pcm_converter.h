#pragma once

#include <QByteArray>
#include <cstddef>

namespace qv {

// Turns captured float frames of any rate and channel count into 48 kHz
// stereo signed 16-bit little-endian PCM. Interpolates linearly between a
// frame and the one before it, carrying the last frame of one packet over to
// the next, so the output lags the input by one source frame and a 48 kHz
// source passes through unchanged.
class PcmConverter {
public:
    static constexpr int kOutputRate = 48000;

    PcmConverter(int channels, int rate) : channels_(channels), rate_(rate) {}

    // Appends the output for `frames` interleaved frames; `samples` may be
    // null for a packet of silence.
    void convert(const float* samples, std::size_t frames, QByteArray& out);

private:
    float sample(const float* samples, std::ptrdiff_t frame, int channel, float carried) const;

    int channels_;
    int rate_;
    double position_ = 0;  // in source frames, relative to the current packet
    float carriedLeft_ = 0;
    float carriedRight_ = 0;
};

}  // namespace qv
