#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvhc {

// Text fields are measured in UTF-16 code units on the wire, while the
// desktop's accessibility interfaces count characters (code points) and
// carry UTF-8. These convert between the three.

// Malformed UTF-8 becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// A lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
// The UTF-16 offset of character offset `chars` (clamped to the text's end).
size_t unitsBeforeCharacter(std::u16string_view text, size_t chars);
// The characters in the first `units` code units; an offset between the two
// halves of a pair counts the pair's character as not yet reached.
size_t charactersBeforeUnit(std::u16string_view text, size_t units);

inline bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
inline bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace qvhc
