#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "window_list.h"
#include "x11/ewmh.h"

namespace qvhc {

// The user's top-level windows as the window manager lists them, front to
// back: those a taskbar would show (on the screen or minimised, no dialog
// owned by another window, no panel, dock, desktop, toolbar, menu or
// splash, nothing that asks to stay off the taskbar), with a title, at
// least 120x80 unless minimised, and none of this process's own.
class X11WindowList {
public:
    // From the X display named by DISPLAY; empty when none answers.
    static std::vector<WindowEntry> windows();
    static std::vector<WindowEntry> windows(x11::Ewmh& ewmh, int64_t ownPid,
                                            const std::string& ownHost);

    // Titles are cut to this many characters.
    static constexpr size_t kMaxTitle = 511;
};

}  // namespace qvhc
