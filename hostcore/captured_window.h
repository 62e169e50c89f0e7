#pragma once

#include <cstdint>

namespace qvhc {

// The window that the current session captures, 0 for none or a display
// session: set by the window start, cleared by every stop, read by input
// injection, which brings that window to the front before a press.
class CapturedWindow {
public:
    static int64_t get();
    static void set(int64_t window);
};

}  // namespace qvhc
