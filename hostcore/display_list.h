#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"

namespace qvhc {

// [{"id":N,"x":N,"y":N,"width":N,"height":N,"primary":B},...] with no spaces.
std::string displayListJson(const std::vector<DisplayInfo>& displays);

// The JSON buffer rule: copies doc and a terminating zero and returns its
// length when it fits below capacity; otherwise returns the capacity needed
// and writes nothing.
int32_t copyJsonResult(const std::string& doc, char* buf, int32_t capacity);

}  // namespace qvhc
