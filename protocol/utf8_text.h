#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF. The one reading of it for host, library, service and device.

// Length of the well-formed sequence at text[i], 0 when there is none there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

// The text with every byte that starts no well-formed sequence replaced by
// U+FFFD (a character cut short therefore becomes one U+FFFD per byte left
// of it), cut after maxCharacters characters.
std::string validUtf8(std::string_view text, std::size_t maxCharacters = SIZE_MAX);

}  // namespace qv
