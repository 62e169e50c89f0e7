// A viewer's desktop requests (text edit, menu request, menu pick, app
// launch): each decoder takes exactly the payloads its message allows, and
// what it yields is inside the limits the host core library is called with.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "app/desktop/desktop_messages.h"
#include "fuzz_check.h"
#include "protocol/json_util.h"

using namespace qv;

namespace {

// Runs one payload through four decoders and compares each answer with one worked out separately
// here. The entry point parses the payload once as a JSON object, and three checks use that parse
// as their reference; the app launch check works on the raw text instead. Numbers are judged by
// integerIn, so the members share one rule for type and range. A mismatch aborts the process, and
// nothing is kept between inputs.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The member's integer when it is one within [low, high].
std::optional<std::int64_t> integerIn(const Json& object, const char* name, std::int64_t low,
                                      std::int64_t high) {
    const auto it = object.find(name);
    // A float is refused even when whole, so 1.0 does not count as 1.
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    // The unsigned case comes first because a value above the signed range would turn negative
    // when read as signed: 18446744073709551615 would become -1 and pass a negative low bound.
    // This branch does not test low, so callers must pass a low of zero or less.
    if (it->is_number_unsigned()) {
        const std::uint64_t v = it->get<std::uint64_t>();
        return v <= std::uint64_t(high) ? std::optional<std::int64_t>(std::int64_t(v))
                                        : std::nullopt;
    }
    const std::int64_t v = it->get<std::int64_t>();
    return v >= low && v <= high ? std::optional(v) : std::nullopt;
}

// Wraps the value in a one-member object so array elements go through the same rule as named
// members.
bool isInt32(const Json& value) {
    return integerIn(Json{{"v", value}}, "v", kInt32Min, kInt32Max).has_value();
}

// A pair is taken whole or not at all. 3 and 3 pass as an empty range, while 5 and 3, or a lone 3,
// must give -1 for both.
void checkPair(const Json& request, const char* first, const char* second, int a, int b,
               bool used) {
    const auto x = integerIn(request, first, 0, kMaxTextOffset);
    const auto y = integerIn(request, second, 0, kMaxTextOffset);
    if (used && x && y && *x <= *y) {
        QV_FUZZ_CHECK(a == *x && b == *y);
    } else {
        QV_FUZZ_CHECK(a == -1 && b == -1);
    }
}

void checkTextEdit(ByteSpan payload, const std::optional<Json>& object) {
    const std::optional<TextEditRequest> edit = decodeTextEdit(payload);
    // Any JSON object is an edit: bad members fall back to defaults instead of refusing the
    // request.
    QV_FUZZ_CHECK(edit.has_value() == object.has_value());
    if (!edit)
        return;
    const auto text = object->find("text");
    const bool hasText = text != object->end() && text->is_string();
    // The replaced range counts only when there is text to put there; the selection stands without
    // it.
    checkPair(*object, "start", "end", edit->start, edit->end, hasText);
    checkPair(*object, "selStart", "selEnd", edit->selStart, edit->selEnd, true);
    if (!hasText) {
        QV_FUZZ_CHECK(edit->text.empty());
        return;
    }
    // The library gets well-formed UTF-16 of exactly the text sent.
    const QString utf16 = QString::fromStdU16String(edit->text);
    QV_FUZZ_CHECK(utf16.isValidUtf16());
    // Lengths are in UTF-16 units, so a character of four UTF-8 bytes adds two.
    QV_FUZZ_CHECK(edit->text.size() == utf16Length(text->get<std::string>()));
    QV_FUZZ_CHECK(utf16.toStdString() == text->get<std::string>());
}

void checkMenuRequest(ByteSpan payload, const std::optional<Json>& object) {
    const std::optional<MenuRequest> request = decodeMenuRequest(payload);
    if (!object) {
        QV_FUZZ_CHECK(!request);
        return;
    }
    const auto bar = object->find("bar");
    // Comparing with a JSON true is strict about type: 1 and "true" do not ask for the bar.
    const bool wantsBar = bar != object->end() && *bar == Json(true);
    const auto x = integerIn(*object, "x", kInt32Min, kInt32Max);
    const auto y = integerIn(*object, "y", kInt32Min, kInt32Max);
    // The bar needs no coordinates; without it, one missing or out-of-range coordinate refuses the
    // request.
    QV_FUZZ_CHECK(request.has_value() == (wantsBar || (x && y)));
    if (!request)
        return;
    QV_FUZZ_CHECK(request->bar == wantsBar);
    if (wantsBar)
        QV_FUZZ_CHECK(request->x == 0 && request->y == 0);
    else
        QV_FUZZ_CHECK(request->x == *x && request->y == *y);
}

void checkMenuPick(ByteSpan payload, const std::optional<Json>& object) {
    const std::optional<MenuPick> pick = decodeMenuPick(payload);
    if (!object) {
        QV_FUZZ_CHECK(!pick);
        return;
    }
    const auto id = integerIn(*object, "id", kInt32Min, kInt32Max);
    const auto path = object->find("path");
    bool wellFormed = id && path != object->end() && path->is_array();
    if (wellFormed) {
        // Every index is tested, even past the depth limit, so a bad one in the part cut off still
        // refuses the pick. An empty path is well formed.
        for (const Json& index : *path)
            wellFormed = wellFormed && isInt32(index);
    }
    // A malformed pick yields nothing at all, not a partial path.
    QV_FUZZ_CHECK(pick.has_value() == wellFormed);
    if (!pick)
        return;
    QV_FUZZ_CHECK(pick->id == *id);
    // A path that is too long is shortened to its first kMaxMenuDepth indexes, not refused.
    QV_FUZZ_CHECK(pick->path.size() == std::min(path->size(), kMaxMenuDepth));
    for (std::size_t i = 0; i < pick->path.size(); ++i)
        QV_FUZZ_CHECK(Json(pick->path[i]) == (*path)[i]);
}

void checkAppLaunch(ByteSpan payload) {
    const std::string bundle = decodeAppLaunch(payload);
    // Compared with the app list's bundles, which are well-formed text:
    // malformed bytes are replaced, well-formed text passes unchanged.
    QV_FUZZ_CHECK(isValidUtf8(asBytes(bundle)));
    if (isValidUtf8(payload))
        QV_FUZZ_CHECK(bundle == asText(payload));
    // Decoding its own output must change nothing, so the replacement text is itself stable.
    QV_FUZZ_CHECK(decodeAppLaunch(asBytes(bundle)) == bundle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan payload(data, size);
    const std::optional<Json> object = parseJsonObject(payload);
    checkTextEdit(payload, object);
    checkMenuRequest(payload, object);
    checkMenuPick(payload, object);
    checkAppLaunch(payload);
    return 0;
}
