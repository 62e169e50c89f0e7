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

char* put(char* at, std::int16_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>((value >> 8) & 0xFF);
    return at + 2;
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
    // Room for every frame this packet can give; cut to what it gave.
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>((n / step + 2) * 4));
    char* at = out.data() + start;
    while (position_ < n) {
        const auto t = static_cast<std::ptrdiff_t>(std::floor(position_));
        const double f = position_ - static_cast<double>(t);
        const float carried[2] = {carriedLeft_, carriedRight_};
        const int source[2] = {0, right};
        for (int side = 0; side < 2; ++side) {
            const float a = sample(samples, t - 1, source[side], carried[side]);
            const float b = sample(samples, t, source[side], carried[side]);
            at = put(at, toInt16(static_cast<float>(a + (b - a) * f)));
        }
        position_ += step;
    }
    out.resize(at - out.data());
    if (frames > 0) {
        carriedLeft_ = sample(samples, static_cast<std::ptrdiff_t>(frames) - 1, 0, 0);
        carriedRight_ = sample(samples, static_cast<std::ptrdiff_t>(frames) - 1, right, 0);
    }
    position_ -= n;
}

}  // namespace qv
