#include "character_keysym.h"

namespace qvhc {

namespace {

constexpr int32_t kUnicodeKeysyms = 0x01000000;

bool printableLatin1(char32_t point) {
    return (point >= 0x20 && point <= 0x7E) || (point >= 0xA0 && point <= 0xFF);
}

}  // namespace

int32_t characterKeysym(char32_t point) {
    if (printableLatin1(point)) {
        return int32_t(point);
    }
    if (point < 0x100 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return kUnicodeKeysyms + int32_t(point);
}

bool isCharacterKeysym(int64_t keysym) {
    if (keysym >= 0 && keysym < 0x100) {
        return printableLatin1(char32_t(keysym));
    }
    const int64_t point = keysym - kUnicodeKeysyms;
    return point >= 0x100 && point <= 0x10FFFF && characterKeysym(char32_t(point)) == keysym;
}

}  // namespace qvhc
