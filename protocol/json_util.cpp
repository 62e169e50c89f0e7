#include "protocol/json_util.h"

#include <set>
#include <string>
#include <vector>

namespace qv {

bool isValidUtf8(ByteSpan bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t c = bytes[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000))
            return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string writeJson(const Json& value) {
    // Strings inside our own values may come from peers; replace what is not
    // valid UTF-8 rather than throw while writing a reply.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Builds the document like the library's own parser, but stops at the first
// value nested deeper than the limit (a deep document costs stack wherever it
// is copied or compared later) and at the first member name that repeats
// within one object (I-JSON: which one wins would be anybody's guess).
class StrictBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    using Base::Base;

    bool start_object(std::size_t size) {
        if (!enter())
            return false;
        names_.emplace_back();
        return Base::start_object(size);
    }
    bool end_object() {
        names_.pop_back();
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }
    bool key(std::string& name) {
        if (!names_.back().insert(name).second)
            return false;
        return Base::key(name);
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    bool enter() { return ++depth_ <= kJsonMaxDepth; }

    std::size_t depth_ = 0;
    std::vector<std::set<std::string>> names_;
};

}  // namespace

std::optional<Json> parseJson(ByteSpan text) {
    if (!isValidUtf8(text))
        return std::nullopt;
    Json value;
    StrictBuilder builder(value, false);
    if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                         true)) {
        return std::nullopt;
    }
    return std::optional<Json>(std::move(value));
}

std::optional<Json> parseJsonObject(ByteSpan text) {
    std::optional<Json> value = parseJson(text);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80)
            continue;                  // continuation byte
        units += (c >= 0xF0) ? 2 : 1;  // four-byte forms need a surrogate pair
    }
    return units;
}

}  // namespace qv
