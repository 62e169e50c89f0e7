#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/bytes.h"

// What the update publisher signs, shared by the program that checks an
// offer and the root program that installs it, so that both check the same.
namespace qv {

// No package of the host comes near this; a larger download is refused
// before it fills the disk.
inline constexpr std::int64_t kMaxUpdatePackageSize = std::int64_t{512} << 20;

// The update domain label, the build in decimal, a line feed and the
// package's SHA-256 as lower-case hex.
Bytes updateStatement(std::int64_t build, std::string_view sha256);

// Exactly 64 lower-case hex digits, with nothing before or after (no line feed).
bool isSha256Text(std::string_view text);

}  // namespace qv
