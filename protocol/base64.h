#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/bytes.h"

namespace qv {

// Standard alphabet with '=' padding.
std::string base64Encode(ByteSpan data);

// Strict decoding: a multiple of 4 characters from the standard alphabet, at
// most two trailing '=', zero unused bits, no whitespace. Anything else is
// nullopt, so every byte string has exactly one accepted text.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace qv
