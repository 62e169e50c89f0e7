#pragma once

#include "capture.h"

namespace qvhc {

// The one process-wide record of the area being captured. Sources write it
// when they open; the worker reads it to place the cursor and input reads it
// to map coordinates. A zero size means nothing is being captured.
class CaptureGeometry {
public:
    static DisplayInfo get();
    static void set(const DisplayInfo& info);
    static void clear() { set(DisplayInfo{}); }
};

}  // namespace qvhc
