#include "app/desktop/desktop_messages.h"

#include <QString>
#include <limits>
#include <tuple>

#include "app/util/device_text.h"
#include "protocol/json_util.h"

namespace qv {

namespace {

// A range of the edit request: both members integers with
// 0 <= first <= second <= the limit, or the pair is dropped (-1, -1).
std::pair<int, int> sanitisedPair(const Json& request, const char* first, const char* second) {
    const auto a = request.find(first);
    const auto b = request.find(second);
    if (a == request.end() || b == request.end() || !a->is_number_integer() ||
        !b->is_number_integer())
        return {-1, -1};
    // Compared as signed 64-bit: an unsigned value beyond that range is
    // above the limit whatever it wraps to, so it is checked first.
    if ((a->is_number_unsigned() && a->get<std::uint64_t>() > std::uint64_t(kMaxTextOffset)) ||
        (b->is_number_unsigned() && b->get<std::uint64_t>() > std::uint64_t(kMaxTextOffset)))
        return {-1, -1};
    const auto from = a->get<std::int64_t>();
    const auto to = b->get<std::int64_t>();
    if (from < 0 || from > to || to > kMaxTextOffset)
        return {-1, -1};
    return {int(from), int(to)};
}

// An integer that fits an int32; none for anything else (a float, a text,
// out of range).
std::optional<std::int32_t> asInt32(const Json& value) {
    if (!value.is_number_integer())
        return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return std::int32_t(v);
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(v);
}

std::optional<std::int32_t> int32Member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? std::nullopt : asInt32(*it);
}

}  // namespace

std::optional<TextEditRequest> decodeTextEdit(ByteSpan payload) {
    const std::optional<Json> request = parseJsonObject(payload);
    if (!request)
        return std::nullopt;
    TextEditRequest edit;
    std::tie(edit.start, edit.end) = sanitisedPair(*request, "start", "end");
    std::tie(edit.selStart, edit.selEnd) = sanitisedPair(*request, "selStart", "selEnd");
    const auto text = request->find("text");
    if (text != request->end() && text->is_string()) {
        edit.text = textFromDevice(text->get_ref<const std::string&>()).toStdU16String();
    } else {
        edit.start = edit.end = -1;
    }
    return edit;
}

std::optional<MenuRequest> decodeMenuRequest(ByteSpan payload) {
    const std::optional<Json> request = parseJsonObject(payload);
    if (!request)
        return std::nullopt;
    const auto bar = request->find("bar");
    if (bar != request->end() && bar->is_boolean() && bar->get<bool>())
        return MenuRequest{true, 0, 0};
    const std::optional<std::int32_t> x = int32Member(*request, "x");
    const std::optional<std::int32_t> y = int32Member(*request, "y");
    if (!x || !y)
        return std::nullopt;
    return MenuRequest{false, *x, *y};
}

std::optional<MenuPick> decodeMenuPick(ByteSpan payload) {
    const std::optional<Json> request = parseJsonObject(payload);
    if (!request)
        return std::nullopt;
    const std::optional<std::int32_t> id = int32Member(*request, "id");
    const auto path = request->find("path");
    if (!id || path == request->end() || !path->is_array())
        return std::nullopt;
    MenuPick pick{*id, {}};
    // Every index must be an int32 even where the library would not look.
    for (const Json& index : *path) {
        const std::optional<std::int32_t> value = asInt32(index);
        if (!value)
            return std::nullopt;
        if (pick.path.size() < kMaxMenuDepth)
            pick.path.push_back(*value);
    }
    return pick;
}

std::string decodeAppLaunch(ByteSpan payload) {
    return textFromDevice(asText(payload)).toStdString();
}

}  // namespace qv
