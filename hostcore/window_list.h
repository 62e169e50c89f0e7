#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/utf8_text.h"

namespace qvhc {

// One top-level window as the window list reports it.
struct WindowEntry {
    int64_t id = 0;
    int64_t pid = 0;
    std::string app;
    std::string bundle;
    std::string title;
    bool minimized = false;
};

// [{"id":I,"pid":P,"app":A,"bundle":B,"title":T},...] with no spaces, and
// ,"minimized":true before the closing brace of a minimised window.
std::string windowListJson(const std::vector<WindowEntry>& windows);

// A JSON string: quotes, `"` and `\` escaped, bytes below 0x20 as \u00xx.
// Text from other programs may be any bytes; what is not UTF-8 becomes
// U+FFFD, so that the document stays valid for every reader.
std::string jsonString(std::string_view text);

using qv::validUtf8;

}  // namespace qvhc
