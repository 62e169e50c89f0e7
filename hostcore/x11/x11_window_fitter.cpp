#include "x11/x11_window_fitter.h"

#include <X11/Xresource.h>
#undef CursorShape

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "x11/x11_connection.h"

namespace qvhc {

namespace {

constexpr auto kCheckInterval = std::chrono::milliseconds(50);
constexpr int kFitChecks = 20;
constexpr int kKeepWidthChecks = 12;
// Leaving maximised or minimised state before the fit; the same rhythm.
constexpr int kStateChecks = 20;
constexpr int32_t kTolerance = 2;

bool validId(int64_t window) {
    // X ids are 29-bit numbers.
    return window > 0 && window <= 0x1FFFFFFF;
}

// Checks every 50 ms, at most `checks` times, until done() holds.
bool waitUntil(int checks, const std::function<bool()>& done) {
    for (int i = 0; i < checks; ++i) {
        std::this_thread::sleep_for(kCheckInterval);
        if (done()) {
            return true;
        }
    }
    return false;
}

// The desktop's logical resolution (Xft.dpi, as toolkits read it) over 96:
// a picture of N device pixels is N * scale screen pixels at the window's
// own scale. 1 when the desktop sets none.
double dpiScale(Display* d) {
    const char* resources = XResourceManagerString(d);
    if (!resources) {
        return 1.0;
    }
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    double scale = 1.0;
    char* type = nullptr;
    XrmValue value{};
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const double dpi = std::strtod(value.addr, nullptr);
        if (dpi >= 24 && dpi <= 960) {
            scale = dpi / 96.0;
        }
    }
    if (db) {
        XrmDestroyDatabase(db);
    }
    return scale;
}

x11::Rect intersect(const x11::Rect& a, const x11::Rect& b) {
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

// The work area of the monitor the window is on (its centre, else the most
// of it, else the primary): _NET_WORKAREA spans all monitors, so it is cut
// to that one.
x11::Rect workAreaFor(x11::Ewmh& ewmh, const x11::Rect& frame) {
    const std::vector<x11::Monitor> monitors = x11::monitors(ewmh.display());
    const int32_t cx = frame.x + frame.width / 2;
    const int32_t cy = frame.y + frame.height / 2;
    std::optional<x11::Rect> chosen;
    int64_t bestOverlap = 0;
    for (const x11::Monitor& m : monitors) {
        const x11::Rect r{m.rootX, m.rootY, m.info.width, m.info.height};
        if (cx >= r.x && cx < r.x + r.width && cy >= r.y && cy < r.y + r.height) {
            chosen = r;
            break;
        }
        const x11::Rect overlap = intersect(r, frame);
        if (int64_t(overlap.width) * overlap.height > bestOverlap) {
            bestOverlap = int64_t(overlap.width) * overlap.height;
            chosen = r;
        }
    }
    if (!chosen) {
        for (const x11::Monitor& m : monitors) {
            if (m.info.primary) {
                chosen = x11::Rect{m.rootX, m.rootY, m.info.width, m.info.height};
            }
        }
    }
    if (!chosen) {
        return {};
    }
    const std::optional<x11::Rect> work = ewmh.workArea();
    const x11::Rect cut = work ? intersect(*work, *chosen) : *chosen;
    return cut.width > 0 && cut.height > 0 ? cut : *chosen;
}

// The visible frame once the manager has stopped changing it: leaving a
// state animates, and the frame extents follow the size a moment later.
std::optional<x11::Rect> settledFrame(x11::Ewmh& ewmh, Window w) {
    std::optional<x11::Rect> last = ewmh.visibleFrame(w);
    waitUntil(kStateChecks, [&] {
        const std::optional<x11::Rect> now = ewmh.visibleFrame(w);
        const bool same = now == last;
        last = now;
        return same;
    });
    return last;
}

// Asks for a visible frame of width x height at (left, top): the client
// goes inside the manager's decorations.
void place(x11::Ewmh& ewmh, Window w, int32_t left, int32_t top, int32_t width, int32_t height) {
    const x11::FrameExtents e = ewmh.frameExtents(w);
    ewmh.moveResizeClient(
        w, {left + e.left, top + e.top, width - e.left - e.right, height - e.top - e.bottom});
}

}  // namespace

X11WindowFitter::Target X11WindowFitter::target(const x11::Rect& work, int32_t width,
                                                int32_t height, double scale) {
    const double w = double(width) * scale;
    const double h = double(height) * scale;
    const double factor = std::min({1.0, double(work.width) / w, double(work.height) / h});
    Target t;
    t.exactWidth = w * factor;
    t.exactHeight = h * factor;
    t.width = int32_t(t.exactWidth);
    t.height = int32_t(t.exactHeight);
    t.left = int32_t((double(work.width) - t.exactWidth) * 0.5 + double(work.x));
    t.top = int32_t((double(work.height) - t.exactHeight) * 0.5 + double(work.y));
    return t;
}

X11WindowFitter::Target X11WindowFitter::keepWidth(const x11::Rect& work, const Target& wanted,
                                                   int32_t visibleWidth) {
    Target t = wanted;
    t.width = visibleWidth;
    t.height = int32_t(wanted.exactHeight / wanted.exactWidth * double(visibleWidth));
    t.left = int32_t(double(work.width - visibleWidth) * 0.5 + double(work.x));
    t.top = work.y;
    return t;
}

void X11WindowFitter::fit(int64_t window, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || !validId(window)) {
        return;
    }
    auto connection = x11::Connection::open();
    if (!connection) {
        return;
    }
    Display* d = connection->display();
    x11::Ewmh ewmh(d);
    const Window w = Window(window);
    if (!ewmh.exists(w)) {
        return;
    }
    std::lock_guard lock(mutex_);
    const bool first = saved_.find(w) == saved_.end();
    Saved saved;
    saved.maximizedVert = ewmh.hasState(w, ewmh.netWmStateMaximizedVert());
    saved.maximizedHorz = ewmh.hasState(w, ewmh.netWmStateMaximizedHorz());
    saved.fullscreen = ewmh.hasState(w, ewmh.netWmStateFullscreen());
    saved.minimized = ewmh.minimized(w);

    // Normal state first, without focusing the window: a maximised window
    // cannot be sized, and the user's focus stays where it is.
    if (saved.minimized) {
        ewmh.unminimize(w);
        waitUntil(kStateChecks, [&] { return !ewmh.minimized(w) && ewmh.viewable(w); });
    }
    if (saved.maximizedVert || saved.maximizedHorz) {
        ewmh.changeState(w, 0, ewmh.netWmStateMaximizedVert(), ewmh.netWmStateMaximizedHorz());
    }
    if (saved.fullscreen) {
        ewmh.changeState(w, 0, ewmh.netWmStateFullscreen());
    }
    if (saved.maximizedVert || saved.maximizedHorz || saved.fullscreen) {
        waitUntil(kStateChecks, [&] {
            return !ewmh.hasState(w, ewmh.netWmStateMaximizedVert()) &&
                   !ewmh.hasState(w, ewmh.netWmStateMaximizedHorz()) &&
                   !ewmh.hasState(w, ewmh.netWmStateFullscreen());
        });
    }
    const std::optional<x11::Rect> frame =
        saved.minimized || saved.maximizedVert || saved.maximizedHorz || saved.fullscreen
            ? settledFrame(ewmh, w)
            : ewmh.visibleFrame(w);
    if (!frame) {
        return;
    }
    if (first) {
        // Out of maximised state the manager has put back the window's own
        // size: that is the one to return to, with the state on top.
        saved.frame = *frame;
        saved_[w] = saved;
    }

    const x11::Rect work = workAreaFor(ewmh, *frame);
    if (work.width <= 0 || work.height <= 0) {
        return;
    }
    const Target t = target(work, width, height, dpiScale(d));
    place(ewmh, w, t.left, t.top, t.width, t.height);
    std::optional<x11::Rect> seen;
    const bool fitted = waitUntil(kFitChecks, [&] {
        seen = ewmh.visibleFrame(w);
        return seen && std::abs(seen->width - t.width) <= kTolerance &&
               std::abs(seen->height - t.height) <= kTolerance;
    });
    if (fitted || !seen || seen->width <= t.width + kTolerance) {
        return;
    }
    // The window will not get that narrow: keep the aspect at the width it
    // insists on, as high as that needs.
    const Target k = keepWidth(work, t, seen->width);
    place(ewmh, w, k.left, k.top, k.width, k.height);
    waitUntil(kKeepWidthChecks, [&] {
        seen = ewmh.visibleFrame(w);
        return seen && std::abs(seen->height - k.height) <= kTolerance;
    });
}

void X11WindowFitter::restore(int64_t keep) {
    std::lock_guard lock(mutex_);
    if (saved_.empty()) {
        return;
    }
    // Without a server the windows are gone with it: nothing to put back.
    auto connection = x11::Connection::open();
    std::optional<x11::Ewmh> ewmh;
    if (connection) {
        ewmh.emplace(connection->display());
    }
    for (auto it = saved_.begin(); it != saved_.end();) {
        const Window w = it->first;
        if (int64_t(w) == keep) {
            ++it;
            continue;
        }
        const Saved s = it->second;
        it = saved_.erase(it);
        if (!ewmh || !ewmh->exists(w)) {
            continue;
        }
        // Whatever the window became meanwhile, it goes back to its saved
        // size first and then to its saved state.
        if (ewmh->minimized(w) && !s.minimized) {
            ewmh->unminimize(w);
        }
        if (ewmh->hasState(w, ewmh->netWmStateFullscreen())) {
            ewmh->changeState(w, 0, ewmh->netWmStateFullscreen());
        }
        if (ewmh->hasState(w, ewmh->netWmStateMaximizedVert()) ||
            ewmh->hasState(w, ewmh->netWmStateMaximizedHorz())) {
            ewmh->changeState(w, 0, ewmh->netWmStateMaximizedVert(),
                              ewmh->netWmStateMaximizedHorz());
        }
        place(*ewmh, w, s.frame.x, s.frame.y, s.frame.width, s.frame.height);
        if (s.maximizedVert || s.maximizedHorz) {
            const Atom first =
                s.maximizedVert ? ewmh->netWmStateMaximizedVert() : ewmh->netWmStateMaximizedHorz();
            const Atom second =
                s.maximizedVert && s.maximizedHorz ? ewmh->netWmStateMaximizedHorz() : 0;
            ewmh->changeState(w, 1, first, second);
        }
        if (s.fullscreen) {
            ewmh->changeState(w, 1, ewmh->netWmStateFullscreen());
        }
        if (s.minimized) {
            ewmh->minimize(w);
        }
    }
    if (connection) {
        XSync(connection->display(), False);
    }
}

}  // namespace qvhc
