#include "utf16_text.h"

#include <cstdint>

#include "protocol/utf8_text.h"

namespace qvhc {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at text[i], advancing i; malformed input (bad lead,
// short or bad continuation, overlong, surrogate, beyond U+10FFFF) yields
// U+FFFD and skips one byte.
char32_t decodeUtf8(std::string_view text, size_t& i) {
    const size_t length = qv::utf8SequenceLength(text, i);
    if (length == 0) {
        ++i;
        return kReplacement;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    return point;
}

void appendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += char(point);
    } else if (point < 0x800) {
        out += char(0xC0 | (point >> 6));
        out += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += char(0xE0 | (point >> 12));
        out += char(0x80 | ((point >> 6) & 0x3F));
        out += char(0x80 | (point & 0x3F));
    } else {
        out += char(0xF0 | (point >> 18));
        out += char(0x80 | ((point >> 12) & 0x3F));
        out += char(0x80 | ((point >> 6) & 0x3F));
        out += char(0x80 | (point & 0x3F));
    }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char32_t point = decodeUtf8(text, i);
        if (point >= 0x10000) {
            out += char16_t(0xD800 + ((point - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out += char16_t(point);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

size_t unitsBeforeCharacter(std::u16string_view text, size_t chars) {
    size_t units = 0;
    for (size_t c = 0; c < chars && units < text.size(); ++c) {
        const bool pair = isHighSurrogate(text[units]) && units + 1 < text.size() &&
                          isLowSurrogate(text[units + 1]);
        units += pair ? 2 : 1;
    }
    return units;
}

size_t charactersBeforeUnit(std::u16string_view text, size_t units) {
    size_t chars = 0;
    size_t i = 0;
    while (i < units && i < text.size()) {
        const bool pair =
            isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
        const size_t width = pair ? 2 : 1;
        if (i + width > units) {
            break;
        }
        i += width;
        ++chars;
    }
    return chars;
}

}  // namespace qvhc
