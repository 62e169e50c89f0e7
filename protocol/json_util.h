#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/bytes.h"

namespace qv {

using Json = nlohmann::ordered_json;

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequences.
bool isValidUtf8(ByteSpan bytes);

// Compact JSON text with members in insertion order.
std::string writeJson(const Json& value);

// Deeper than this, a document is refused: far above anything the protocol
// or our files use, far below what would exhaust a stack.
inline constexpr std::size_t kJsonMaxDepth = 64;

// Parses strict UTF-8 JSON; nothing on malformed text or bytes, on nesting
// deeper than kJsonMaxDepth, or on an object that repeats a member name.
std::optional<Json> parseJson(ByteSpan text);

// Parses strict UTF-8 JSON that must be an object; nothing otherwise.
std::optional<Json> parseJsonObject(ByteSpan text);

// Length of a string in UTF-16 code units (the unit the protocol's limits count).
std::size_t utf16Length(std::string_view utf8);

}  // namespace qv
