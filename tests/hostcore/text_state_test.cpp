// The text-state rules on plain values: when a value is sent whole, where an
// excerpt starts and ends, and how a selection outside the value is clamped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "text_state.h"

namespace {

using qvhc::TextSelection;

TEST(TextStateTest, ExcerptEdgesAndSelectionClamping) {
    const std::u16string a4000(4000, u'a');
    const std::u16string a4001(4001, u'a');
    const std::u16string a9000(9000, u'a');
    struct Case {
        const char* name;
        const std::u16string& value;
        std::optional<TextSelection> selection;
        // start and end count from the beginning of the whole value, not of the excerpt. Selection
        // 5000..10 becomes 5000..5000, and 2000 units on either side give base 3000 and length
        // 4000.
        size_t base, length, start, end;
    } cases[] = {
        {"4000 units are sent whole", a4000, TextSelection{3000, 3000}, 0, 4000, 3000, 3000},
        {"one more is cut after end+2000", a4001, TextSelection{1000, 1000}, 0, 3000, 1000, 1000},
        {"start at 2000 keeps base 0", a9000, TextSelection{2000, 2500}, 0, 4500, 2000, 2500},
        {"base follows start", a9000, TextSelection{2001, 2001}, 1, 4000, 2001, 2001},
        {"no selection: caret at the end", a9000, std::nullopt, 7000, 2000, 9000, 9000},
        {"end before start collapses", a9000, TextSelection{5000, 10}, 3000, 4000, 5000, 5000},
        {"beyond the value is clamped", a4000, TextSelection{5000, 6000}, 0, 4000, 4000, 4000},
    };
    // The trace adds the case name to a failure, since the checks below are the same lines for
    // each row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = nlohmann::json::parse(qvhc::textStateJson(c.value, c.selection));
        EXPECT_EQ(state["base"], c.base);
        // The text comes back as UTF-8. The values hold only the letter a, one byte each, so the
        // byte count equals the number of UTF-16 units.
        EXPECT_EQ(state["text"].get<std::string>().size(), c.length);
        EXPECT_EQ(state["start"], c.start);
        EXPECT_EQ(state["end"], c.end);
    }
}

// 200000 units still give a state; one more gives the JSON text null, even though only an excerpt
// would be sent.
TEST(TextStateTest, LimitIsInclusive) {
    EXPECT_NE(qvhc::textStateJson(std::u16string(200000, u'a'), std::nullopt), "null");
    EXPECT_EQ(qvhc::textStateJson(std::u16string(200001, u'a'), std::nullopt), "null");
}

}  // namespace
