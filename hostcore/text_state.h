#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qvhc {

// A field whose value is longer than this (in UTF-16 code units) is not
// reported: a device editor could not hold it sensibly.
constexpr size_t kMaxTextStateUnits = 200000;
// Values up to this length are sent whole; longer ones as an excerpt with
// kExcerptMargin units either side of the selection.
constexpr size_t kWholeTextUnits = 4000;
constexpr size_t kExcerptMargin = 2000;

// The selection in UTF-16 code units of the whole value.
struct TextSelection {
    size_t start = 0;
    size_t end = 0;
};

// {"text":S,"base":b,"start":s,"end":e} for a focused field's value, or
// "null" when the value is too long. Without a selection the caret sits at
// the end. Excerpt edges never split a surrogate pair.
std::string textStateJson(std::u16string_view value, std::optional<TextSelection> selection);

}  // namespace qvhc
