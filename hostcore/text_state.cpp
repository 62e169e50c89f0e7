#include "text_state.h"

#include <algorithm>

#include "json_text.h"
#include "utf16_text.h"

namespace qvhc {

std::string textStateJson(std::u16string_view value, std::optional<TextSelection> selection) {
    const size_t length = value.size();
    if (length > kMaxTextStateUnits) {
        return "null";
    }
    size_t start = length;
    size_t end = length;
    if (selection) {
        start = std::min(selection->start, length);
        end = std::max(start, std::min(selection->end, length));
    }
    size_t base = 0;
    size_t limit = length;
    if (length > kWholeTextUnits) {
        if (start > kExcerptMargin) {
            base = start - kExcerptMargin;
            // Starting on the second half of a pair would cut a character.
            if (isLowSurrogate(value[base])) {
                --base;
            }
        }
        limit = std::min(end + kExcerptMargin, length);
        if (limit < length && isLowSurrogate(value[limit])) {
            ++limit;
        }
    }
    std::string out = "{\"text\":";
    appendJsonString(out, utf16ToUtf8(value.substr(base, limit - base)));
    out += ",\"base\":" + std::to_string(base);
    out += ",\"start\":" + std::to_string(start);
    out += ",\"end\":" + std::to_string(end);
    out += '}';
    return out;
}

}  // namespace qvhc
