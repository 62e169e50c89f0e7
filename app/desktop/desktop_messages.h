#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/bytes.h"

namespace qv {

// The desktop requests a viewer sends, decoded and checked; nothing for a
// payload that must be dropped. The handlers add who may send them and what
// the host has to answer.

// A text edit. A pair that was absent or not within 0 <= first <= second <=
// kMaxTextOffset is (-1, -1); without a replacement text the range is (-1, -1)
// too and the text is empty.
struct TextEditRequest {
    int start = -1;
    int end = -1;
    std::u16string text;
    int selStart = -1;
    int selEnd = -1;
};

// Offsets beyond this are never valid: longer values are not reported.
inline constexpr std::int64_t kMaxTextOffset = 200'000;

// Nothing unless the payload is a JSON object.
std::optional<TextEditRequest> decodeTextEdit(ByteSpan payload);

// The menu bar of the captured window, or the context menu at a point of the picture.
struct MenuRequest {
    bool bar = false;
    std::int32_t x = 0;  // unset for the menu bar
    std::int32_t y = 0;
};

// Nothing unless the payload is a JSON object with "bar": true or int32 "x" and "y".
std::optional<MenuRequest> decodeMenuRequest(ByteSpan payload);

// The host core library walks no deeper into a menu than this.
inline constexpr std::size_t kMaxMenuDepth = 8;

struct MenuPick {
    std::int32_t id = 0;
    std::vector<std::int32_t> path;  // at most kMaxMenuDepth indexes
};

// Nothing unless the payload is a JSON object with an int32 "id" and a
// "path" list of int32 only; indexes past kMaxMenuDepth are not kept.
std::optional<MenuPick> decodeMenuPick(ByteSpan payload);

// An app launch: the bundle as UTF-8 text, malformed sequences replaced
// rather than refused.
std::string decodeAppLaunch(ByteSpan payload);

}  // namespace qv
