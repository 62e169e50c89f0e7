// A plain X client with one top-level window, for the window tests: it
// names itself the way applications do (_NET_WM_NAME, WM_NAME, WM_CLASS,
// _NET_WM_PID, WM_CLIENT_MACHINE), paints a known pattern (or one colour)
// whenever the server asks, and lives until it is killed. Prints the
// window's id once the window is on the screen.
//
//   qv_test_window [--title T] [--wm-name-only] [--size WxH] [--at X,Y]
//                  [--seed N | --colour RRGGBB] [--type normal|utility|dock]
//                  [--strut-bottom N] [--skip-taskbar] [--maximized]
//                  [--no-pid | --claim-pid N]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window_pattern.h"

namespace {

// Creates one X window from the command line options, sets the properties a window manager or a
// test reads, then maps it and serves events for good. The parsed options steer both the set-up
// and every later repaint. All properties are written before the window is mapped, and the window
// id is printed only after the first complete paint, so whoever reads the id finds a window that
// is already drawn.
struct Options {
    std::string title = "Test window";
    bool wmNameOnly = false;
    int width = 640;
    int height = 480;
    int x = 0;
    int y = 0;
    bool placed = false;
    int seed = 0;
    // Negative means no flat colour, so the pattern is painted; 0 has to stay usable because it is
    // black.
    long colour = -1;
    std::string type = "normal";
    int strutBottom = 0;
    bool skipTaskbar = false;
    bool maximized = false;
    bool pid = true;
    long claimedPid = 0;  // written as _NET_WM_PID in place of its own
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value sees an empty string: the sscanf calls then leave
        // the defaults alone, and the number parsers return 0.
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--title") {
            o.title = next, ++i;
        } else if (a == "--wm-name-only") {
            o.wmNameOnly = true;
        } else if (a == "--size") {
            std::sscanf(next, "%dx%d", &o.width, &o.height), ++i;
        } else if (a == "--at") {
            // Counts as placed only when both numbers were read; main then adds the position
            // hints.
            o.placed = std::sscanf(next, "%d,%d", &o.x, &o.y) == 2, ++i;
        } else if (a == "--seed") {
            o.seed = std::atoi(next), ++i;
        } else if (a == "--colour") {
            o.colour = std::strtol(next, nullptr, 16), ++i;
        } else if (a == "--type") {
            o.type = next, ++i;
        } else if (a == "--strut-bottom") {
            o.strutBottom = std::atoi(next), ++i;
        } else if (a == "--skip-taskbar") {
            o.skipTaskbar = true;
        } else if (a == "--maximized") {
            o.maximized = true;
        } else if (a == "--no-pid") {
            o.pid = false;
        } else if (a == "--claim-pid") {
            o.claimedPid = std::atol(next), ++i;
        }
    }
    return o;
}

// Always redraws the full width and height passed in, either as one filled rectangle or as an
// image built pixel by pixel from the seed, so it needs no knowledge of which part was exposed.
void paint(Display* d, Window w, GC gc, const Options& o, int width, int height) {
    if (o.colour >= 0) {
        // Sets the top byte above the RRGGBB digits: 2E3440 is sent as FF2E3440.
        XSetForeground(d, gc, 0xFF000000ul | static_cast<unsigned long>(o.colour));
        XFillRectangle(d, w, gc, 0, 0, unsigned(width), unsigned(height));
        return;
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                qvtest::windowPatternPixel(x, y, o.seed);
        }
    }
    XImage* image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels.data()), unsigned(width),
                                 unsigned(height), 32, width * 4);
    XPutImage(d, w, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    // XDestroyImage would free the pixel buffer as well, but the vector owns it, so the pointer is
    // cleared first.
    image->data = nullptr;
    XDestroyImage(image);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "qv_test_window: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    // Exposure events drive the painting and structure events report resizes. Both are selected at
    // creation, so the first Expose after mapping can't be missed.
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    attributes.background_pixel = BlackPixel(d, screen);
    const Window w = XCreateWindow(d, RootWindow(d, screen), o.x, o.y, unsigned(o.width),
                                   unsigned(o.height), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom utf8 = atom("UTF8_STRING");

    // Latin-1 in WM_NAME, as old clients write it; UTF-8 in _NET_WM_NAME.
    if (o.wmNameOnly) {
        XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(o.title.data()),
                        int(o.title.size()));
    } else {
        XStoreName(d, w, o.title.c_str());
        XChangeProperty(d, w, atom("_NET_WM_NAME"), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(o.title.data()),
                        int(o.title.size()));
    }
    XClassHint hint{const_cast<char*>("qv_test_window"), const_cast<char*>("QvTestWindow")};
    XSetClassHint(d, w, &hint);
    // Zero filled and passed one byte short, so the name stays terminated for strlen even if it is
    // cut.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    XTextProperty machine{reinterpret_cast<unsigned char*>(host), XA_STRING, 8, std::strlen(host)};
    XSetWMClientMachine(d, w, &machine);
    if (o.pid) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, so this must
        // not become an int or pid_t. A claimed id of 0 or less falls back to the real one.
        const long pid = o.claimedPid > 0 ? o.claimedPid : getpid();
        XChangeProperty(d, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (o.placed) {
        XSizeHints size{};
        // Marks the position as asked for; without the hint a window manager is free to place the
        // window elsewhere.
        size.flags = USPosition | PPosition;
        size.x = o.x;
        size.y = o.y;
        XSetWMNormalHints(d, w, &size);
    }
    if (o.type != "normal") {
        // Any type other than normal and dock ends up as utility.
        const Atom type =
            atom(o.type == "dock" ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_UTILITY");
        XChangeProperty(d, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
    }
    if (o.strutBottom > 0) {
        const int rootW = DisplayWidth(d, screen);
        // The order is left, right, top, bottom, then a start and end for each edge. With 40 on a
        // root 1600 wide, the fourth value is 40 and the last pair spans 0 to 1599.
        const long strut[12] = {0, 0, 0, o.strutBottom, 0, 0, 0, 0, 0, 0, 0, rootW - 1};
        XChangeProperty(d, w, atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 12);
        // The older property holds just the four widths, which are the first four values of the
        // same array.
        XChangeProperty(d, w, atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 4);
    }
    // Written directly because the window is not mapped yet; once it is, a client has to ask the
    // window manager for state changes by message.
    std::vector<Atom> states;
    if (o.skipTaskbar) {
        states.push_back(atom("_NET_WM_STATE_SKIP_TASKBAR"));
    }
    if (o.maximized) {
        states.push_back(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
        states.push_back(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    if (!states.empty()) {
        XChangeProperty(d, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    }
    GC gc = XCreateGC(d, w, 0, nullptr);
    XMapWindow(d, w);

    int width = o.width;
    int height = o.height;
    bool announced = false;
    // There is no way out of this loop; the process ends when it is killed or the display
    // connection breaks.
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ConfigureNotify) {
            // Moves raise ConfigureNotify too, so only a changed size is stored and repainted.
            if (e.xconfigure.width != width || e.xconfigure.height != height) {
                width = e.xconfigure.width;
                height = e.xconfigure.height;
                paint(d, w, gc, o, width, height);
            }
        } else if (e.type == Expose && e.xexpose.count == 0) {
            paint(d, w, gc, o, width, height);
            // Waits until the server has handled the drawing, so the id is not printed ahead of
            // the pixels.
            XSync(d, False);
            if (!announced) {
                announced = true;
                std::printf("%lu\n", w);
                // Output to a pipe is block buffered, and with no normal exit the id would
                // otherwise stay in the buffer.
                std::fflush(stdout);
            }
        }
    }
}
