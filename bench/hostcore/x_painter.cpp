// A cheap X client that keeps the screen busy for the capture benchmark:
//   x_painter full    every pixel changes every frame
//   x_painter window  a 640x480 picture moves over a static desktop
//   x_painter static  one picture, then nothing
//   x_painter xwindow a real 640x480 window moving over the static desktop,
//                     its content changing every frame; prints its id
//   x_painter typing  a terminal-like window on the desktop, two characters
//                     typed per frame and a blinking caret
//   x_painter scrolling a 1280x800 page of text scrolling by 40 px per frame
// Paints at the given rate (default 60) through MIT-SHM until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_content.h"

namespace {

using namespace qv::bench;

// A page of text whose rows repeat every `period` rows: lines of varying
// length, line height 20, some lines in a heading colour.
void page(uint32_t* p, int stride, int w, int h, int period) {
    fillRect(p, stride, 0, 0, w, h, 0xFFFFFFFFu);
    const int columns = (w - 32) / kCellW;
    for (int line = 0; line * 20 + 20 <= period; ++line) {
        const int length =
            columns / 3 + int((uint32_t(line) * 2654435761u >> 7) % uint32_t(columns * 2 / 3));
        const uint32_t ink = line % 9 == 0 ? 0xFF1A4FA0u : 0xFF202020u;
        for (int top = line * 20 + 2; top + kCellH <= h; top += period) {
            for (int c = 0; c < length; ++c) {
                drawCell(p, stride, 16 + c * kCellW, top, uint32_t(line * 131 + c), ink,
                         0xFFFFFFFFu);
            }
        }
    }
}

struct ShmImage {
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
};

// The image keeps a pointer to `s.shm`, so `s` must outlive it.
XImage* attachShmImage(Display* d, int screen, int w, int h, ShmImage& s) {
    s.image = XShmCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, nullptr, &s.shm,
                              unsigned(w), unsigned(h));
    s.shm.shmid =
        shmget(IPC_PRIVATE, size_t(s.image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    s.shm.shmaddr = s.image->data = static_cast<char*>(shmat(s.shm.shmid, nullptr, 0));
    shmctl(s.shm.shmid, IPC_RMID, nullptr);
    XShmAttach(d, &s.shm);
    return s.image;
}

void sleepUntil(timespec& next, long periodNs) {
    next.tv_nsec += periodNs;
    while (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "full";
    const int rate = argc > 2 ? std::atoi(argv[2]) : 60;
    Display* d = XOpenDisplay(nullptr);
    if (!d || !XShmQueryExtension(d) || rate < 1) {
        std::fprintf(stderr, "x_painter: need an X server with MIT-SHM\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    const int w = DisplayWidth(d, screen);
    const int h = DisplayHeight(d, screen);
    const Window root = RootWindow(d, screen);
    ShmImage screenImage;
    XImage* image = attachShmImage(d, screen, w, h, screenImage);
    GC gc = XCreateGC(d, root, 0, nullptr);
    auto* pixels = reinterpret_cast<uint32_t*>(image->data);
    const int stride = image->bytes_per_line / 4;

    desktop(pixels, stride, h);
    XShmPutImage(d, root, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
    XSync(d, False);

    Window window = 0;
    if (mode == "xwindow") {
        // The desktop becomes the root's background, so that what the moving
        // window uncovers is the same picture again.
        Pixmap background =
            XCreatePixmap(d, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(d, screen)));
        XShmPutImage(d, background, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
        XSetWindowBackgroundPixmap(d, root, background);
        XClearWindow(d, root);
        window = XCreateSimpleWindow(d, root, 0, 0, 640, 480, 0, 0, 0);
        XStoreName(d, window, "bench window");
        XMapWindow(d, window);
        XSync(d, False);
        std::printf("%lu\n", window);
        std::fflush(stdout);
    }

    // The scrolled page: its rows repeat every kPeriod rows, so it scrolls for ever.
    constexpr int kPageW = 1280, kPageH = 800, kPeriod = 1600, kStep = 40;
    ShmImage pageImage;
    XImage* document = nullptr;
    if (mode == "typing") {
        Terminal::clear(pixels, stride);
        XShmPutImage(d, root, gc, image, Terminal::kX, Terminal::kY, Terminal::kX, Terminal::kY,
                     Terminal::kColumns * kCellW, Terminal::kRows * kCellH, False);
        XSync(d, False);
    } else if (mode == "scrolling") {
        document = attachShmImage(d, screen, kPageW, kPageH + kPeriod, pageImage);
        page(reinterpret_cast<uint32_t*>(document->data), document->bytes_per_line / 4, kPageW,
             kPageH + kPeriod, kPeriod);
    }

    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long period = 1'000'000'000L / rate;
    int oldX = 0, oldY = 0;
    for (uint32_t n = 0;; ++n) {
        sleepUntil(next, period);
        if (mode == "static") {
            continue;
        }
        if (mode == "typing") {
            Terminal::type(pixels, stride, n, [&](int left, int top) {
                XShmPutImage(d, root, gc, image, left, top, left, top, kCellW, kCellH, False);
            });
            XSync(d, False);
            continue;
        }
        if (mode == "scrolling") {
            const int offset = int((n * kStep) % kPeriod);
            XShmPutImage(d, root, gc, document, 0, offset, (w - kPageW) / 2, (h - kPageH) / 2,
                         kPageW, kPageH, False);
            XSync(d, False);
            continue;
        }
        if (mode == "xwindow") {
            // Drifts like the painted one, and draws the same content into itself.
            const int bw = 640, bh = 480;
            XMoveWindow(d, window, int((n * 4) % unsigned(w - bw)),
                        int((n * 2) % unsigned(h - bh)));
            XSetForeground(d, gc, 0xFF000000u | ((n * 5) & 0xFF) << 16 | 0x3080);
            XFillRectangle(d, window, gc, 0, 0, bw, bh);
            XSetForeground(d, gc, 0xFFFFFFFFu);
            XFillRectangle(d, window, gc, int(n % 600), 40, 40, 400);
        } else if (mode == "full") {
            // One value per row, shifted every frame: every pixel changes and
            // the painter itself stays cheap.
            for (int y = 0; y < h; ++y) {
                const uint32_t v = 0xFF000000u | ((uint32_t(y) + n * 3) & 0xFF) * 0x010101u;
                uint32_t* row = pixels + size_t(y) * size_t(stride);
                for (int x = 0; x < w; ++x) {
                    row[x] = v ^ uint32_t(x & 0x3F);
                }
            }
            XShmPutImage(d, root, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h), False);
        } else {
            // A 640x480 "window" drifting across the desktop with changing content.
            const int bw = 640, bh = 480;
            const int x = int((n * 4) % unsigned(w - bw));
            const int y = int((n * 2) % unsigned(h - bh));
            XShmPutImage(d, root, gc, image, oldX, oldY, oldX, oldY, bw, bh, False);
            XSetForeground(d, gc, 0xFF000000u | ((n * 5) & 0xFF) << 16 | 0x3080);
            XFillRectangle(d, root, gc, x, y, bw, bh);
            XSetForeground(d, gc, 0xFFFFFFFFu);
            XFillRectangle(d, root, gc, x + int(n % 600), y + 40, 40, 400);
            oldX = x;
            oldY = y;
        }
        XSync(d, False);
    }
}
