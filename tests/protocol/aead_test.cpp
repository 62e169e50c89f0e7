/*
 * Checks ChaCha20-Poly1305 sealing and opening against a published vector, altered inputs, wrong
 * sizes and the Wycheproof collection. Two kinds of failure are kept apart: data that does not
 * authenticate gives a false result, while a key or nonce of the wrong size throws
 * std::invalid_argument. The variants that write into a caller's buffer are held to the same
 * vector and the same altered inputs as those that return a new one.
 */
#include "protocol/aead.h"

#include <gtest/gtest.h>

#include "wycheproof.h"

namespace qv {
namespace {

using test::fromHex;
using test::hexField;

struct Rfc8439Vector {
    Bytes key = fromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    Bytes nonce = fromHex("070000004041424344454647");
    Bytes aad = fromHex("50515253c0c1c2c3c4c5c6c7");
    std::string plaintext =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
        "future, sunscreen would be it.";
    // The 114 bytes of ciphertext, then the 16-byte tag on the last line: 130 bytes in one piece,
    // the form in which aeadOpen takes them.
    Bytes sealed = fromHex(
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69"
        "da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad67594"
        "5585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116"
        "1ae10b594f09e26a7e902ecbd0600691");
};

TEST(Aead, Rfc8439SectionTwoEightTwoVector) {
    const Rfc8439Vector v;
    EXPECT_EQ(aeadSeal(v.key, v.nonce, v.aad, asBytes(v.plaintext)), v.sealed);

    // The caller provides room for both the plaintext and the tag, 114 + 16 bytes.
    Bytes into(v.sealed.size());
    aeadSealInto(v.key, v.nonce, v.aad, asBytes(v.plaintext), into);
    EXPECT_EQ(into, v.sealed);

    const auto opened = aeadOpen(v.key, v.nonce, v.aad, v.sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(asText(*opened), v.plaintext);
}

TEST(Aead, AnyAlteredInputFailsToOpen) {
    const Rfc8439Vector v;
    // Works on its own copy, so v stays intact for the other rows. The index must lie inside the
    // buffer.
    auto flipped = [](Bytes b, std::size_t at) {
        b[at] ^= 0x01;
        return b;
    };
    // Each row changes one input and keeps the rest valid, so a row that opens shows which input
    // is not authenticated.
    struct Case {
        const char* name;
        Bytes key, nonce, aad, sealed;
    } cases[] = {
        {"ciphertext", v.key, v.nonce, v.aad, flipped(v.sealed, 0)},
        {"tag", v.key, v.nonce, v.aad, flipped(v.sealed, v.sealed.size() - 1)},
        {"aad", v.key, v.nonce, flipped(v.aad, 3), v.sealed},
        {"aad missing", v.key, v.nonce, {}, v.sealed},
        {"nonce", v.key, flipped(v.nonce, 11), v.aad, v.sealed},
        {"key", flipped(v.key, 31), v.nonce, v.aad, v.sealed},
        {"truncated", v.key, v.nonce, v.aad, Bytes(v.sealed.begin(), v.sealed.end() - 1)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(aeadOpen(c.key, c.nonce, c.aad, c.sealed)) << c.name;
        // Filled with 0xAA so that the zeros expected below can only have been written by
        // aeadOpenInto. The size follows the row: 114 bytes, or 113 for the truncated one.
        Bytes out(c.sealed.size() - kAeadTagSize, 0xAA);
        EXPECT_FALSE(aeadOpenInto(c.key, c.nonce, c.aad, c.sealed, out)) << c.name;
        EXPECT_EQ(out, Bytes(out.size(), 0)) << c.name << ": unauthenticated plaintext left";
    }
}

TEST(Aead, SealedInputShorterThanTagIsNothing) {
    const Bytes key(32), nonce(12);
    // Lengths 0 to 15 cannot hold a tag. They must give the ordinary false result and not an
    // exception, since the key and nonce sizes are right.
    for (std::size_t n = 0; n < kAeadTagSize; ++n)
        EXPECT_FALSE(aeadOpen(key, nonce, {}, Bytes(n))) << n << " bytes";
}

TEST(Aead, WrongKeyOrNonceSizeIsAProgrammingError) {
    struct Case {
        std::size_t keySize, nonceSize;
        const char* message;
    } cases[] = {{0, 12, "bad key"},    {16, 12, "bad key"},   {31, 12, "bad key"},
                 {33, 12, "bad key"},   {32, 0, "bad nonce"},  {32, 8, "bad nonce"},
                 {32, 11, "bad nonce"}, {32, 13, "bad nonce"}, {32, 24, "bad nonce"}};
    const Bytes sealed(32);
    // Only one size is wrong in each row, so the message must name that one.
    for (const Case& c : cases) {
        const Bytes key(c.keySize), nonce(c.nonceSize);
        try {
            aeadSeal(key, nonce, {}, asBytes("x"));
            ADD_FAILURE() << "seal accepted key " << c.keySize << " nonce " << c.nonceSize;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // These 32 bytes are long enough to contain a tag, but a false result is not enough: the
        // wrong size has to throw before authentication decides anything.
        EXPECT_THROW(aeadOpen(key, nonce, {}, sealed), std::invalid_argument);
    }
}

TEST(Aead, WycheproofChaCha20Poly1305) {
    const auto doc = test::loadWycheproof("chacha20_poly1305_test.json");
    for (const auto& group : doc.at("testGroups")) {
        // Wycheproof gives sizes in bits: 96, 256 and 128 are a 12-byte nonce, a 32-byte key and a
        // 16-byte tag.
        const bool supported =
            group.at("ivSize") == 96 && group.at("keySize") == 256 && group.at("tagSize") == 128;
        for (const auto& t : group.at("tests")) {
            SCOPED_TRACE(test::describe(t));
            const Bytes key = hexField(t.at("key")), iv = hexField(t.at("iv"));
            const Bytes aad = hexField(t.at("aad")), msg = hexField(t.at("msg"));
            // The collection stores ciphertext and tag apart; they are joined with the tag last.
            const Bytes sealed = concat({hexField(t.at("ct")), hexField(t.at("tag"))});
            if (!supported) {
                // Other nonce sizes are not part of our construction: refused, not skipped.
                EXPECT_THROW(aeadSeal(key, iv, aad, msg), std::invalid_argument);
                EXPECT_THROW(aeadOpen(key, iv, aad, sealed), std::invalid_argument);
                continue;
            }
            // Every result other than "valid" is expected to fail. Sealing is compared for valid
            // vectors only, since the others need not hold what a correct seal would give.
            if (t.at("result") == "valid") {
                EXPECT_EQ(aeadSeal(key, iv, aad, msg), sealed);
                const auto opened = aeadOpen(key, iv, aad, sealed);
                ASSERT_TRUE(opened);
                EXPECT_EQ(*opened, msg);
            } else {
                EXPECT_FALSE(aeadOpen(key, iv, aad, sealed));
            }
        }
    }
}

}  // namespace
}  // namespace qv
