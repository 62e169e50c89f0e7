// A stand-in for an X11 screen locker: a full-screen window that takes the
// keyboard and ends (exit 0) once the password given as its argument has
// been typed followed by Return. Prints "locked" when it holds the keyboard.
//
//   qv_test_lock_window PASSWORD [--no-grab] [--size WxH]
//
// --no-grab and --size make it an ordinary window that only takes the input
// focus (it prints "focused"); either way it prints "got text" or "got
// Return" for every such key it receives.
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
    bool grab = true;
    int width = 0;
    int height = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--no-grab") {
            grab = false;
        } else if (option == "--size" && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        }
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        return 2;
    }
    const int screen = DefaultScreen(d);
    const bool fullScreen = width <= 0 || height <= 0;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = fullScreen ? True : False;
    attributes.background_pixel = 0x202020;
    attributes.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask;
    const Window w = XCreateWindow(
        d, RootWindow(d, screen), 0, 0, fullScreen ? DisplayWidth(d, screen) : width,
        fullScreen ? DisplayHeight(d, screen) : height, 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(d, w);
    XSync(d, False);
    if (grab) {
        int result = GrabNotViewable;
        for (int i = 0; i < 100 && result != GrabSuccess; ++i) {
            result = XGrabKeyboard(d, w, True, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (result != GrabSuccess) {
                usleep(50000);
            }
        }
        if (result != GrabSuccess) {
            return 3;
        }
        std::printf("locked\n");
    } else {
        for (XEvent event;
             XWindowEvent(d, w, StructureNotifyMask, &event), event.type != MapNotify;) {
        }
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
        std::printf("focused\n");
    }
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
            std::printf("got Return\n");
            std::fflush(stdout);
            if (typed == argv[1]) {
                return 0;
            }
            typed.clear();
        } else if (n > 0) {
            std::printf("got text\n");
            std::fflush(stdout);
            typed.append(text, static_cast<std::size_t>(n));
        }
    }
}
