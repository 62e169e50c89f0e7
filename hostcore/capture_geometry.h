#pragma once

#include <cstdint>

#include "capture.h"

namespace qvhc {

// The one process-wide record of the area being captured. Sources write it
// when they open; the worker reads it to place the cursor and input reads it
// to map coordinates. A zero size means nothing is being captured.
//
// Every write starts a new generation. A session that ends clears the record
// only while it still holds the generation its own source wrote: a session
// started meanwhile owns the record, and a late stop must not wipe it.
class CaptureGeometry {
public:
    using Generation = std::uint64_t;

    static DisplayInfo get();
    static void set(const DisplayInfo& info);
    // The generation of the last write made on the calling thread (0: none).
    static Generation lastSetOnThisThread();
    // Clears the record if nothing has written it since `generation`.
    static void clearIfStill(Generation generation);
};

}  // namespace qvhc
