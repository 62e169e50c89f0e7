#include "runner/audio/pcm_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv {
namespace {

// Clamped to -1...1, scaled by 32767, halves rounded away from zero.
std::int16_t toInt16(float value) {
    const double clamped = std::clamp(static_cast<double>(value), -1.0, 1.0);
    return static_cast<std::int16_t>(std::lround(clamped * 32767.0));
}

void append(QByteArray& out, std::int16_t value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

}  // namespace

float PcmConverter::sample(const float* samples, std::ptrdiff_t frame, int channel,
                           float carried) const {
    if (frame < 0)
        return carried;
    return samples ? samples[frame * channels_ + channel] : 0.0f;
}

void PcmConverter::convert(const float* samples, std::size_t frames, QByteArray& out) {
    const int right = channels_ >= 2 ? 1 : 0;
    const double step = static_cast<double>(rate_) / kOutputRate;
    const auto n = static_cast<double>(frames);
    out.reserve(out.size() + static_cast<qsizetype>((n / step + 2) * 4));
    while (position_ < n) {
        const auto t = static_cast<std::ptrdiff_t>(std::floor(position_));
        const double f = position_ - static_cast<double>(t);
        const float carried[2] = {carriedLeft_, carriedRight_};
        const int source[2] = {0, right};
        for (int side = 0; side < 2; ++side) {
            const float a = sample(samples, t - 1, source[side], carried[side]);
            const float b = sample(samples, t, source[side], carried[side]);
            append(out, toInt16(static_cast<float>(a + (b - a) * f)));
        }
        position_ += step;
    }
    if (frames > 0) {
        carriedLeft_ = sample(samples, static_cast<std::ptrdiff_t>(frames) - 1, 0, 0);
        carriedRight_ = sample(samples, static_cast<std::ptrdiff_t>(frames) - 1, right, 0);
    }
    position_ -= n;
}

}  // namespace qv
