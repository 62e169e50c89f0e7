#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/unlock_flow.h"

namespace {

std::vector<uint8_t> utf16le(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// The password arrives as UTF-16LE and goes to PAM as UTF-8.
TEST(UnlockFlowTest, PasswordsBecomeUtf8AndBrokenSurrogatesAreRefused) {
    const struct {
        std::u16string in;
        bool ok;
        std::string out;
    } cases[] = {
        {u"pass word", true, "pass word"},
        {u"Gr\u00fc\u00df\u20ac", true, "Gr\xc3\xbc\xc3\x9f\xe2\x82\xac"},
        {u"\U0001F600x", true, "\xf0\x9f\x98\x80x"},
        {u"", true, ""},
        {std::u16string(1, char16_t(0xd83d)) + u"x", false, ""},
        {std::u16string(1, char16_t(0xde00)), false, ""},
    };
    for (const auto& c : cases) {
        std::vector<char> out;
        ASSERT_EQ(qvsvc::UnlockFlow::toUtf8(utf16le(c.in), &out), c.ok) << c.out;
        if (c.ok) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back(), '\0');
            EXPECT_EQ(std::string(out.data()), c.out);
        }
    }
    // An odd trailing byte is no code unit.
    std::vector<char> out;
    EXPECT_TRUE(qvsvc::UnlockFlow::toUtf8({'a', 0, 'b'}, &out));
    EXPECT_EQ(std::string(out.data()), "a");
}

}  // namespace
