// The SIMD BGRA to 4:2:0 converter against swscale (the reference the
// encoder used before it, set up exactly as the encoder sets it up) and, where
// swscale itself is off, against the BT.709 equations.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "colour/bgra_to_yuv.h"
#include "synthetic/synthetic_capture.h"
#include "x11/x11_capture.h"
#include "xvfb_server.h"

// Xlib's macros (None, Bool, Status ...) must come after the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Bytes = std::vector<uint8_t>;

// A 4:2:0 picture of its own, planes tightly packed.
struct Yuv {
    int w, h;
    bool nv12;
    Bytes y, u, v;
    Yuv(int width, int height, bool interleaved, uint8_t fill = 0)
        : w(width),
          h(height),
          nv12(interleaved),
          y(size_t(w) * size_t(h), fill),
          u(size_t(chromaBytes()) * size_t(chromaRows()), fill),
          v(interleaved ? 0 : size_t(chromaWidth()) * size_t(chromaRows()), fill) {}
    int chromaWidth() const { return (w + 1) / 2; }
    int chromaRows() const { return (h + 1) / 2; }
    int chromaBytes() const { return nv12 ? 2 * chromaWidth() : chromaWidth(); }
    qvhc::Yuv420Target target() {
        return {y.data(), w, u.data(), chromaBytes(), nv12 ? nullptr : v.data(), chromaWidth()};
    }
    uint8_t cb(int i, int j) const {
        return nv12 ? u[size_t(j) * size_t(chromaBytes()) + 2 * size_t(i)]
                    : u[size_t(j) * size_t(chromaWidth()) + size_t(i)];
    }
    uint8_t cr(int i, int j) const {
        return nv12 ? u[size_t(j) * size_t(chromaBytes()) + 2 * size_t(i) + 1]
                    : v[size_t(j) * size_t(chromaWidth()) + size_t(i)];
    }
};

Yuv ours(const uint8_t* bgra, int stride, int w, int h, bool nv12) {
    Yuv out(w, h, nv12);
    qvhc::convertBgraToYuv420(bgra, stride, w, h, out.target(), 0, 0, w, h);
    return out;
}

Yuv swscale(const uint8_t* bgra, int stride, int w, int h, bool nv12) {
    const AVPixelFormat format = nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    SwsContext* sws =
        sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, format, SWS_POINT, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    Yuv out(w, h, nv12);
    // swscale writes whole SIMD blocks past a row's end: it gets padded
    // planes of its own, copied into the tight ones afterwards.
    const int rowBytes[3] = {w, out.chromaBytes(), out.chromaWidth()};
    const int rows[3] = {h, out.chromaRows(), out.chromaRows()};
    int dstStride[4] = {0, 0, 0, 0};
    std::vector<Bytes> padded(3);
    uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int p = 0; p < (nv12 ? 2 : 3); ++p) {
        dstStride[p] = (rowBytes[p] + 63) & ~63;
        padded[size_t(p)].assign(size_t(dstStride[p]) * size_t(rows[p] + 2) + 64, 0);
        dst[p] = padded[size_t(p)].data();
    }
    const uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
    const int srcStride[4] = {stride, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    Bytes* planes[3] = {&out.y, &out.u, &out.v};
    for (int p = 0; p < (nv12 ? 2 : 3); ++p) {
        for (int r = 0; r < rows[p]; ++r) {
            std::memcpy(planes[p]->data() + size_t(r) * size_t(rowBytes[p]),
                        dst[p] + size_t(r) * size_t(dstStride[p]), size_t(rowBytes[p]));
        }
    }
    sws_freeContext(sws);
    return out;
}

// Cb and Cr by the BT.709 equations, in double precision, of the pixel pair
// the converter's header names for chroma sample (i, j).
void equations(const uint8_t* bgra, int stride, int w, int h, int i, int j, double* cb,
               double* cr) {
    const int row = h % 2 == 1 ? 2 * j : 2 * j + 1;
    const uint8_t* a = bgra + size_t(row) * size_t(stride) + size_t(2 * i) * 4;
    const uint8_t* b = 2 * i + 1 < w ? a + 4 : a;
    const double r = (a[2] + b[2]) / 2.0, g = (a[1] + b[1]) / 2.0, bl = (a[0] + b[0]) / 2.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    *cb = 128 + (bl - y) / 1.8556 * 224 / 255;
    *cr = 128 + (r - y) / 1.5748 * 224 / 255;
}

// Distance in whole code values from an exact value, after rounding.
int off(uint8_t got, double exact) {
    return int(std::ceil(std::abs(got - exact) - 0.5));
}

// The largest difference between the two conversions, in code values. Two
// places where swscale is itself off are held to the equations instead:
// the last chroma column of an odd width (swscale averages the lone pixel
// with a black one that is not there, halving its colour), and the chroma
// of odd heights (its point sampler steps through the rows in 16.16 fixed
// point, and on tall pictures drifts onto the other row of a pair).
int worstDifference(const Yuv& a, const Yuv& b, const uint8_t* bgra, int stride) {
    int worst = 0;
    for (size_t i = 0; i < a.y.size(); ++i) {
        worst = std::max(worst, std::abs(a.y[i] - b.y[i]));
    }
    for (int j = 0; j < a.chromaRows(); ++j) {
        for (int i = 0; i < a.chromaWidth(); ++i) {
            if (a.h % 2 == 1 || (a.w % 2 == 1 && i == a.chromaWidth() - 1)) {
                double cb = 0, cr = 0;
                equations(bgra, stride, a.w, a.h, i, j, &cb, &cr);
                worst = std::max({worst, off(a.cb(i, j), cb), off(a.cr(i, j), cr)});
                continue;
            }
            worst = std::max({worst, std::abs(a.cb(i, j) - b.cb(i, j)),
                              std::abs(a.cr(i, j) - b.cr(i, j))});
        }
    }
    return worst;
}

Bytes noise(int h, int stride, unsigned seed) {
    Bytes p(size_t(stride) * size_t(h));
    std::mt19937 random(seed);
    for (auto& b : p) {
        b = uint8_t(random());
    }
    return p;
}

Bytes synthetic(int w, int h, int stride) {
    Bytes p(size_t(stride) * size_t(h));
    qvhc::SyntheticCapture::render(5, w, h, stride, p.data());
    return p;
}

}  // namespace

TEST(BgraToYuv, MatchesSwscaleWithinOneCodeValue) {
    struct Case {
        int w, h;
    };
    // Single pixels, odd and even edges in both directions, widths around
    // whole vectors, a full HD screen, and beyond 4K, odd and even.
    const Case cases[] = {{1, 1},    {2, 2},     {3, 3},       {1, 6},       {6, 1},
                          {17, 4},   {4, 5},     {33, 7},      {64, 2},      {67, 9},
                          {1920, 1080}, {4098, 2162}, {4097, 2161}};
    for (const Case c : cases) {
        // Rows padded to a stride of whole 64-byte lines, as X images often are.
        const int stride = (c.w * 4 + 63) & ~63;
        const Bytes pictures[] = {noise(c.h, stride, unsigned(c.w * 7 + c.h)),
                                  synthetic(c.w, c.h, stride)};
        for (const Bytes& bgra : pictures) {
            for (const bool nv12 : {true, false}) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) +
                             (nv12 ? " NV12" : " I420") +
                             (&bgra == &pictures[0] ? " noise" : " synthetic"));
                const Yuv a = ours(bgra.data(), stride, c.w, c.h, nv12);
                const Yuv b = swscale(bgra.data(), stride, c.w, c.h, nv12);
                EXPECT_LE(worstDifference(a, b, bgra.data(), stride), 1);
            }
        }
    }
}

TEST(BgraToYuv, WritesOnlyTheRectangleWidenedToEvenEdges) {
    const int w = 75;
    const int h = 41;
    const Bytes bgra = noise(h, w * 4, 3);
    struct Rect {
        int left, top, right, bottom;
    };
    // Odd edges, one pixel, the odd right and bottom edges, the whole
    // picture, nothing, and edges outside the picture.
    const Rect rects[] = {{3, 5, 40, 18},  {10, 10, 11, 11}, {60, 30, 75, 41},
                          {0, 0, 75, 41},  {20, 20, 20, 30}, {-4, -4, 9, 9},
                          {70, 39, 90, 60}};
    for (const bool nv12 : {true, false}) {
        const Yuv whole = ours(bgra.data(), w * 4, w, h, nv12);
        for (const Rect& r : rects) {
            SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + " to " +
                         std::to_string(r.right) + "," + std::to_string(r.bottom) +
                         (nv12 ? " NV12" : " I420"));
            Yuv part(w, h, nv12, 0x5A);
            qvhc::convertBgraToYuv420(bgra.data(), w * 4, w, h, part.target(), r.left, r.top,
                                      r.right, r.bottom);
            const int left = std::max(0, r.left) & ~1;
            const int top = std::max(0, r.top) & ~1;
            const int right = std::min(w, (r.right + 1) & ~1);
            const int bottom = std::min(h, (r.bottom + 1) & ~1);
            const bool empty = right <= left || bottom <= top;
            int wrong = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const bool inside = !empty && x >= left && x < right && y >= top && y < bottom;
                    const size_t at = size_t(y) * size_t(w) + size_t(x);
                    wrong += part.y[at] != (inside ? whole.y[at] : 0x5A);
                }
            }
            for (int j = 0; j < part.chromaRows(); ++j) {
                for (int i = 0; i < part.chromaWidth(); ++i) {
                    const bool inside = !empty && 2 * i >= left && 2 * i < right &&
                                        2 * j >= top && 2 * j < bottom;
                    wrong += part.cb(i, j) != (inside ? whole.cb(i, j) : 0x5A);
                    wrong += part.cr(i, j) != (inside ? whole.cr(i, j) : 0x5A);
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

namespace {

// Draws what screens show on the root window: text in the server's core
// font, flat panels in several colours, thin lines and a smooth gradient.
void paintDesktop(Display* d, int w, int h) {
    const Window root = DefaultRootWindow(d);
    GC gc = XCreateGC(d, root, 0, nullptr);
    const unsigned long colours[] = {0x2E3440, 0xECEFF4, 0x5E81AC, 0xBF616A,
                                     0xA3BE8C, 0xEBCB8B, 0xFFFFFF, 0x000000};
    std::vector<uint32_t> gradient(size_t(w) * 80);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < w; ++x) {
            gradient[size_t(y) * size_t(w) + size_t(x)] =
                uint32_t(x * 255 / w) << 16 | uint32_t(y * 3) << 8 | uint32_t(255 - x * 255 / w);
        }
    }
    XImage* image = XCreateImage(d, DefaultVisual(d, 0), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(gradient.data()), unsigned(w), 80, 32,
                                 w * 4);
    XPutImage(d, root, gc, image, 0, 0, 0, 0, unsigned(w), 80);
    image->data = nullptr;
    XDestroyImage(image);
    int n = 0;
    for (int y = 80; y < h; y += 37) {
        for (int x = 0; x < w; x += 113, ++n) {
            XSetForeground(d, gc, colours[n % 8]);
            XFillRectangle(d, root, gc, x, y, 113, 37);
            XSetForeground(d, gc, colours[(n + 3) % 8]);
            const std::string text = "Quarterly report " + std::to_string(n);
            XDrawString(d, root, gc, x + 3, y + 20, text.c_str(), int(text.size()));
            XDrawLine(d, root, gc, x, y + 30, x + 100, y + 31);
        }
    }
    XFreeGC(d, gc);
    XSync(d, False);
}

class BgraToYuvScreen : public qvtest::XvfbSuite {};

}  // namespace

TEST_F(BgraToYuvScreen, ScreenContentStraightFromTheCaptureMatchesSwscale) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // The primary monitor of the suite's screen starts at root x 640.
    paintDesktop(d, 1600, 600);
    XCloseDisplay(d);

    qvhc::X11Capture capture(0);
    ASSERT_TRUE(capture.open());
    qvhc::CapturedFrame frame;
    ASSERT_EQ(capture.acquire(1000, &frame), 1);
    ASSERT_TRUE(capture.usesShm());
    for (const bool nv12 : {true, false}) {
        SCOPED_TRACE(nv12 ? "NV12" : "I420");
        // Read in place from the capture's shared memory, as the encoder does.
        const Yuv a = ours(frame.pixels, frame.stride, frame.width, frame.height, nv12);
        const Yuv b = swscale(frame.pixels, frame.stride, frame.width, frame.height, nv12);
        EXPECT_LE(worstDifference(a, b, frame.pixels, frame.stride), 1);
        // Text and panels: most samples agree exactly.
        size_t same = 0;
        for (size_t i = 0; i < a.y.size(); ++i) {
            same += a.y[i] == b.y[i];
        }
        EXPECT_GT(double(same) / double(a.y.size()), 0.9);
    }
}
