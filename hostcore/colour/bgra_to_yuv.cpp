// Compiled once per instruction set by Highway's foreach_target; the best one
// the CPU offers is picked on the first call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "colour/bgra_to_yuv.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>

#include "colour/bgra_to_yuv.h"

#ifndef QVHC_COLOUR_BGRA_TO_YUV_ONCE
#define QVHC_COLOUR_BGRA_TO_YUV_ONCE

namespace qvhc::bt709 {

// BT.709 in 16.16 fixed point, scaled to limited range: 219 luma steps from
// 16, 224 chroma steps around 128. Green's chroma weights take what is left,
// so that grey stays exactly at 128.
constexpr double kKr = 0.2126;
constexpr double kKb = 0.0722;
constexpr double kKg = 1.0 - kKr - kKb;
constexpr int32_t q16(double v) {
    return int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}
constexpr int32_t kYr = q16(kKr * 219.0 / 255.0);
constexpr int32_t kYg = q16(kKg * 219.0 / 255.0);
constexpr int32_t kYb = q16(kKb * 219.0 / 255.0);
constexpr int32_t kUr = q16(-kKr / (2.0 * (1.0 - kKb)) * 224.0 / 255.0);
constexpr int32_t kUb = q16(0.5 * 224.0 / 255.0);
constexpr int32_t kUg = -kUr - kUb;
constexpr int32_t kVr = q16(0.5 * 224.0 / 255.0);
constexpr int32_t kVb = q16(-kKb / (2.0 * (1.0 - kKr)) * 224.0 / 255.0);
constexpr int32_t kVg = -kVr - kVb;
// Offsets with the rounding half added. Chroma works on sums of two pixels,
// one bit more.
constexpr int32_t kYOffset = (16 << 16) + (1 << 15);
constexpr int32_t kCOffset = (128 << 17) + (1 << 16);

inline uint8_t luma(const uint8_t* p) {
    return uint8_t((kYr * p[2] + kYg * p[1] + kYb * p[0] + kYOffset) >> 16);
}

// a and b are the two pixels of a pair (the same pixel twice at an odd edge).
inline void chroma(const uint8_t* a, const uint8_t* b, uint8_t* u, uint8_t* v) {
    const int32_t r = a[2] + b[2];
    const int32_t g = a[1] + b[1];
    const int32_t bl = a[0] + b[0];
    *u = uint8_t((kUr * r + kUg * g + kUb * bl + kCOffset) >> 17);
    *v = uint8_t((kVr * r + kVg * g + kVb * bl + kCOffset) >> 17);
}

}  // namespace qvhc::bt709

#endif  // QVHC_COLOUR_BGRA_TO_YUV_ONCE

HWY_BEFORE_NAMESPACE();
namespace qvhc::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using PixelTag = hn::ScalableTag<uint32_t>;
using SumTag = hn::RebindToSigned<PixelTag>;

// Luma of pixels [from, to) of one row.
void lumaRow(const uint8_t* row, int32_t from, int32_t to, uint8_t* out) {
    const PixelTag du;
    const SumTag di;
    const hn::Rebind<uint8_t, SumTag> d8;
    const int32_t lanes = int32_t(hn::Lanes(du));
    const auto byte = hn::Set(du, 0xFF);
    const auto yr = hn::Set(di, bt709::kYr);
    const auto yg = hn::Set(di, bt709::kYg);
    const auto yb = hn::Set(di, bt709::kYb);
    const auto offset = hn::Set(di, bt709::kYOffset);
    const auto* pixels = reinterpret_cast<const uint32_t*>(row);
    int32_t x = from;
    for (; x + lanes <= to; x += lanes) {
        const auto p = hn::LoadU(du, pixels + x);
        const auto b = hn::BitCast(di, p & byte);
        const auto g = hn::BitCast(di, hn::ShiftRight<8>(p) & byte);
        const auto r = hn::BitCast(di, hn::ShiftRight<16>(p) & byte);
        const auto y = hn::ShiftRight<16>(r * yr + g * yg + b * yb + offset);
        hn::StoreU(hn::DemoteTo(d8, y), d8, out + x);
    }
    for (; x < to; ++x) {
        out[x] = bt709::luma(row + size_t(x) * 4);
    }
}

// Chroma of the whole pixel pairs from `from` on, as many as fill whole
// vectors before `to` (pair i is pixels 2i and 2i + 1), into u and v, or
// interleaved into u when v is null. Returns the first pair not done.
int32_t chromaVectors(const uint8_t* row, int32_t from, int32_t to, uint8_t* u, uint8_t* v) {
#if HWY_TARGET == HWY_SCALAR
    // One lane has no pairs to split; the caller does them one by one.
    (void)row, (void)to, (void)u, (void)v;
    return from;
#else
    const PixelTag du;
    const SumTag di;
    const hn::Rebind<uint8_t, SumTag> d8;
    const hn::Rebind<uint16_t, SumTag> d16;
    const int32_t lanes = int32_t(hn::Lanes(du));
    const auto* pixels = reinterpret_cast<const uint32_t*>(row);
    // Blue and red of two pixels add up within their own 16-bit halves
    // (at most 510), so one addition serves both.
    const auto blueRed = hn::Set(du, 0x00FF00FF);
    const auto byte = hn::Set(du, 0xFF);
    const auto low = hn::Set(du, 0xFFFF);
    const auto ur = hn::Set(di, bt709::kUr);
    const auto ug = hn::Set(di, bt709::kUg);
    const auto ub = hn::Set(di, bt709::kUb);
    const auto vr = hn::Set(di, bt709::kVr);
    const auto vg = hn::Set(di, bt709::kVg);
    const auto vb = hn::Set(di, bt709::kVb);
    const auto offset = hn::Set(di, bt709::kCOffset);
    int32_t i = from;
    for (; i + lanes <= to; i += lanes) {
        const auto lo = hn::LoadU(du, pixels + 2 * size_t(i));
        const auto hi = hn::LoadU(du, pixels + 2 * size_t(i) + size_t(lanes));
        const auto first = hn::ConcatEven(du, hi, lo);
        const auto second = hn::ConcatOdd(du, hi, lo);
        const auto br = (first & blueRed) + (second & blueRed);
        const auto b = hn::BitCast(di, br & low);
        const auto r = hn::BitCast(di, hn::ShiftRight<16>(br));
        const auto g = hn::BitCast(di, (hn::ShiftRight<8>(first) & byte) +
                                           (hn::ShiftRight<8>(second) & byte));
        const auto cu = hn::ShiftRight<17>(r * ur + g * ug + b * ub + offset);
        const auto cv = hn::ShiftRight<17>(r * vr + g * vg + b * vb + offset);
        if (v) {
            hn::StoreU(hn::DemoteTo(d8, cu), d8, u + i);
            hn::StoreU(hn::DemoteTo(d8, cv), d8, v + i);
        } else {
            // Little-endian: U lands on the even byte, V on the odd one.
            const auto uv = hn::DemoteTo(d16, cu | hn::ShiftLeft<8>(cv));
            hn::StoreU(uv, d16, reinterpret_cast<uint16_t*>(u + 2 * size_t(i)));
        }
    }
    return i;
#endif
}

// Chroma of the pixel pairs [from, to) of one row, as chromaVectors. When
// the row ends in half a pair, the last pair is that pixel alone.
void chromaRow(const uint8_t* row, int32_t width, int32_t from, int32_t to, uint8_t* u,
               uint8_t* v) {
    int32_t i = chromaVectors(row, from, std::min(to, width / 2), u, v);
    for (; i < to; ++i) {
        const uint8_t* a = row + size_t(i) * 8;
        const uint8_t* b = 2 * i + 1 < width ? a + 4 : a;
        if (v) {
            bt709::chroma(a, b, u + i, v + i);
        } else {
            bt709::chroma(a, b, u + 2 * size_t(i), u + 2 * size_t(i) + 1);
        }
    }
}

void convertRect(const uint8_t* bgra, int32_t stride, int32_t width, int32_t height,
                 const Yuv420Target& target, int32_t left, int32_t top, int32_t right,
                 int32_t bottom) {
    const int32_t pairFrom = left / 2;
    const int32_t pairTo = (right + 1) / 2;
    // A row pair at a time, so that the chroma reads its row while the luma
    // pass has just brought it into the cache.
    for (int32_t j = top / 2; j < (bottom + 1) / 2; ++j) {
        for (int32_t y = 2 * j; y < std::min(2 * j + 2, bottom); ++y) {
            lumaRow(bgra + size_t(y) * size_t(stride), left, right,
                    target.y + size_t(y) * size_t(target.yStride));
        }
        // The row swscale's point scaler takes for this chroma row.
        const int32_t source = height % 2 == 1 ? 2 * j : 2 * j + 1;
        const uint8_t* row = bgra + size_t(source) * size_t(stride);
        uint8_t* u = target.u + size_t(j) * size_t(target.uStride);
        uint8_t* v = target.v ? target.v + size_t(j) * size_t(target.vStride) : nullptr;
        chromaRow(row, width, pairFrom, pairTo, u, v);
    }
}

const char* targetName() {
    return hwy::TargetName(HWY_TARGET);
}

}  // namespace qvhc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qvhc {

HWY_EXPORT(convertRect);
HWY_EXPORT(targetName);

void convertBgraToYuv420(const uint8_t* bgra, int32_t stride, int32_t width, int32_t height,
                         const Yuv420Target& target, int32_t left, int32_t top, int32_t right,
                         int32_t bottom) {
    if (!bgra || !target.y || !target.u || width <= 0 || height <= 0) {
        return;
    }
    left = std::max(0, left) & ~1;
    top = std::max(0, top) & ~1;
    right = std::min(width, (right + 1) & ~1);
    bottom = std::min(height, (bottom + 1) & ~1);
    if (right <= left || bottom <= top) {
        return;
    }
    HWY_DYNAMIC_DISPATCH(convertRect)(bgra, stride, width, height, target, left, top, right,
                                      bottom);
}

const char* bgraToYuvTarget() {
    return HWY_DYNAMIC_DISPATCH(targetName)();
}

}  // namespace qvhc
#endif  // HWY_ONCE
