#include "protocol/json_util.h"

#include <set>
#include <string>
#include <vector>

#include "protocol/utf8_text.h"

namespace qv {

bool isValidUtf8(ByteSpan bytes) {
    return isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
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
