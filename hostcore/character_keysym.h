#pragma once

#include <cstdint>

namespace qvhc {

// X11's keysyms for characters: a printable Latin-1 character is its own
// keysym, any other character 0x01000000 plus its code point. The one
// mapping for the injector, the text typed into fields and the password
// typed into a locker.

// The keysym that types point; 0 for control characters, surrogate halves
// and values beyond U+10FFFF, which no key types.
int32_t characterKeysym(char32_t point);

// Whether keysym is the keysym of a character by that rule.
bool isCharacterKeysym(int64_t keysym);

}  // namespace qvhc
