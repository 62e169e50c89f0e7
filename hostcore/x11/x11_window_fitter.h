#pragma once

#include <X11/Xlib.h>
#undef CursorShape

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "x11/ewmh.h"

namespace qvhc {

// Fits windows to a device's picture and puts them back afterwards. The
// first fit of a window remembers where it was and how (maximised,
// fullscreen, minimised); later fits change only the size; restoring puts
// back every remembered window but one. All of it asks the window manager,
// which answers in its own time, so each change is watched until it shows.
class X11WindowFitter {
public:
    // The visible frame (window and decorations) a fit aims at.
    struct Target {
        double exactWidth = 0;
        double exactHeight = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t left = 0;
        int32_t top = 0;
    };

    // The largest frame of the picture's aspect (width x height pixels at
    // scale, never larger than that) that fits the work area, centred in it.
    static Target target(const x11::Rect& workArea, int32_t width, int32_t height, double scale);
    // The same picture for a window that stays visibleWidth wide (its
    // minimum width): that width, the height of the aspect, centred across
    // and at the top of the work area.
    static Target keepWidth(const x11::Rect& workArea, const Target& wanted, int32_t visibleWidth);

    // Fits the window to a width x height picture; ignored for a window that
    // does not exist or a size that is not positive.
    void fit(int64_t window, int32_t width, int32_t height);
    // Puts back every fitted window except keep, and forgets them.
    void restore(int64_t keep);

private:
    struct Saved {
        x11::Rect frame;
        bool maximizedVert = false;
        bool maximizedHorz = false;
        bool fullscreen = false;
        bool minimized = false;
    };

    std::mutex mutex_;
    std::map<Window, Saved> saved_;
};

}  // namespace qvhc
