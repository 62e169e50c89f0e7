#pragma once

#include <cstdint>

#include "capture.h"

namespace qvhc {

// Brings `kept` up to date with `fresh` (both width x height BGRA with the
// same stride) by copying only the rows that differ, and tells in out's
// changed rectangle what changed: rows widened to even bounds, as the 4:2:0
// conversion of a band needs, and the columns that differ in them. Returns
// false, with nothing copied, when the pictures are equal.
//
// For sources that cannot say what changed: comparing costs one read of
// both pictures, far less than converting and encoding an unchanged one.
bool copyChangedRows(const uint8_t* fresh, uint8_t* kept, int32_t width, int32_t height,
                     int32_t stride, CapturedFrame* out);

}  // namespace qvhc
