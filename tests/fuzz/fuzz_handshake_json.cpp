// Handshake JSON: an accepted document is what the library's own parser reads
// from the same text, re-serialises and parses back to the same value, and
// nests no deeper than the limit. A refused document that the library would
// read as valid UTF-8 within the limit must repeat a member name.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "protocol/handshake_codec.h"
#include "protocol/json_util.h"
#include "protocol/protocol_error.h"

using namespace qv;

namespace {

std::size_t depthOf(const Json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const Json& child : value)
            deepest = std::max(deepest, depthOf(child));
        return deepest + 1;
    }
    return 0;
}

// Members as they appear in the text; the library keeps only one of a
// repeated name, so its value holds fewer.
std::size_t membersIn(const Json& value) {
    std::size_t count = value.is_object() ? value.size() : 0;
    if (value.is_structured()) {
        for (const Json& child : value)
            count += membersIn(child);
    }
    return count;
}

struct KeyCounter : nlohmann::json_sax<Json> {
    std::size_t keys = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override {
        ++keys;
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan text(data, size);
    const std::optional<Json> value = parseJson(text);
    const Json library = Json::parse(text.begin(), text.end(), nullptr, false);

    if (value) {
        QV_FUZZ_CHECK(isValidUtf8(text));
        QV_FUZZ_CHECK(depthOf(*value) <= kJsonMaxDepth);
        QV_FUZZ_CHECK(!library.is_discarded() && library == *value);
        const std::string written = writeJson(*value);
        const std::optional<Json> again = parseJson(asBytes(written));
        QV_FUZZ_CHECK(again && *again == *value);
        QV_FUZZ_CHECK(writeJson(*again) == written);
    } else if (!library.is_discarded() && isValidUtf8(text) && depthOf(library) <= kJsonMaxDepth) {
        KeyCounter counter;
        QV_FUZZ_CHECK(Json::sax_parse(text.begin(), text.end(), &counter));
        QV_FUZZ_CHECK(counter.keys > membersIn(library));
    }

    const std::optional<Json> object = parseJsonObject(text);
    QV_FUZZ_CHECK(object.has_value() == (value && value->is_object()));
    try {
        const Json decoded = decodeHandshakePayload(text);
        QV_FUZZ_CHECK(object && decoded == *object);
        // Byte-string members are read through the strict Base64 decoder.
        for (const auto& [name, member] : decoded.items()) {
            const std::optional<Bytes> bytes = base64Member(decoded, name.c_str());
            QV_FUZZ_CHECK(!bytes || member.is_string());
        }
    } catch (const ProtocolError&) {
        QV_FUZZ_CHECK(!object);
    }
    return 0;
}
