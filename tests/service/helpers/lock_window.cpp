// A stand-in for an X11 screen locker: a full-screen window that takes the
// keyboard and ends (exit 0) once the password given as its argument has
// been typed followed by Return. Prints "locked" when it holds the keyboard.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        return 2;
    }
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x202020;
    attributes.event_mask = KeyPressMask | ExposureMask;
    const Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen),
                                   0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(d, w);
    XSync(d, False);
    int grab = GrabNotViewable;
    for (int i = 0; i < 100 && grab != GrabSuccess; ++i) {
        grab = XGrabKeyboard(d, w, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (grab != GrabSuccess) {
            usleep(50000);
        }
    }
    if (grab != GrabSuccess) {
        return 3;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    std::string typed;
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != KeyPress) {
            continue;
        }
        char text[16] = {};
        KeySym keysym = 0;
        const int n = XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        if (keysym == XK_Return) {
            if (typed == argv[1]) {
                return 0;
            }
            typed.clear();
        } else if (n > 0) {
            typed.append(text, static_cast<std::size_t>(n));
        }
    }
}
