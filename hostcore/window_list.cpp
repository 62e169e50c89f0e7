#include "window_list.h"

#include "json_text.h"

namespace qvhc {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
size_t sequenceLength(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return k < s.size() ? uint8_t(s[k]) : uint8_t(0); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        return 1;
    }
    const auto tail = [&](size_t k) { return (byte(k) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        return tail(i + 1) ? 2 : 0;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const uint8_t b1 = byte(i + 1);
        const bool first = b0 == 0xE0   ? (b1 >= 0xA0 && b1 <= 0xBF)
                           : b0 == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)
                                        : tail(i + 1);
        return first && tail(i + 2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const uint8_t b1 = byte(i + 1);
        const bool first = b0 == 0xF0   ? (b1 >= 0x90 && b1 <= 0xBF)
                           : b0 == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                        : tail(i + 1);
        return first && tail(i + 2) && tail(i + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string validUtf8(std::string_view text, size_t maxCharacters) {
    std::string out;
    out.reserve(text.size());
    size_t characters = 0;
    for (size_t i = 0; i < text.size() && characters < maxCharacters; ++characters) {
        const size_t n = sequenceLength(text, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, validUtf8(text));
    return out;
}

std::string windowListJson(const std::vector<WindowEntry>& windows) {
    std::string doc = "[";
    for (size_t i = 0; i < windows.size(); ++i) {
        const WindowEntry& w = windows[i];
        if (i) {
            doc += ',';
        }
        doc += "{\"id\":" + std::to_string(w.id) + ",\"pid\":" + std::to_string(w.pid) +
               ",\"app\":" + jsonString(w.app) + ",\"bundle\":" + jsonString(w.bundle) +
               ",\"title\":" + jsonString(w.title);
        if (w.minimized) {
            doc += ",\"minimized\":true";
        }
        doc += '}';
    }
    doc += ']';
    return doc;
}

}  // namespace qvhc
