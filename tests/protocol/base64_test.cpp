/*
 * Holds encoding to the RFC 4648 vectors and decoding to a strict reading, in which text that an
 * encoder would not produce is refused instead of repaired.
 */
#include "protocol/base64.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Base64, Rfc4648Vectors) {
    // For "f", 0x66 is 01100110: the first six bits are 25, 'Z', and the last two, filled up with
    // zeros, are 32, 'g'. Two '=' complete the group of four.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(asBytes(plain)), encoded);
        const auto decoded = base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(asText(*decoded), plain);
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    // Divided by three these lengths leave 2, 0 and 1, so the text ends with one, no and two '='
    // in turn.
    for (std::size_t len : {254u, 255u, 256u}) {
        const Bytes part(all.begin(), all.begin() + len);
        const std::string text = base64Encode(part);
        EXPECT_EQ(text.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(base64Decode(text), part);
    }
}

TEST(Base64, StrictDecodingRejects) {
    // "Zh==" differs from "Zg==" only in bits that belong to no byte; ignoring them would give two
    // texts for "f". The text is a std::string so that the NUL row can state its length of 4, as a
    // plain literal would stop at "Zm9".
    const std::pair<const char*, std::string> rejected[] = {
        {"length 1", "Z"},
        {"length 3", "Zm9"},
        {"length 5", "Zm9vY"},
        {"missing padding", "Zg"},
        {"short padding", "Zg="},
        {"three pad characters", "Z==="},
        {"only padding", "===="},
        {"padding in the middle", "Zg==Zm9v"},
        {"'=' inside a quantum", "Zm=v"},
        {"URL-safe alphabet '-'", "Zm9-"},
        {"URL-safe alphabet '_'", "Zm9_"},
        {"non-zero bits after one byte", "Zh=="},
        {"non-zero bits after two bytes", "Zm9="},
        {"space", "Zm9 Zm9v"},
        {"newline", "Zm9v\nZm9"},
        {"trailing newline", "Zm9\n"},
        {"CR LF", "Zm\r\n"},
        {"leading space", " Zm9"},
        {"NUL", std::string("Zm9\0", 4)},
        {"high byte", "Zm9\xC3"},
    };
    for (const auto& [name, text] : rejected)
        EXPECT_FALSE(base64Decode(text)) << name;
}

}  // namespace
}  // namespace qv
