#pragma once

#include <string>
#include <string_view>

namespace qvhc {

// Appends text as a JSON string in double quotes: '"' and '\' get a
// backslash, bytes 0x00-0x1F become \u00xx with lower-case hex, and every
// byte that starts no well-formed UTF-8 sequence becomes U+FFFD. Names from
// the system (processes, disks, windows) may be any bytes, and a reader
// that refuses the document would lose all of it.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace qvhc
