#pragma once

#include <string>
#include <string_view>

namespace qvhc {

// Appends text as a JSON string in double quotes: '"' and '\' get a
// backslash, bytes 0x00-0x1F become \u00xx with lower-case hex, and every
// other byte is copied as it is (the text is UTF-8 already).
void appendJsonString(std::string& out, std::string_view text);

}  // namespace qvhc
