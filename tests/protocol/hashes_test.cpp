/*
 * Checks the hash, key derivation, comparison and random helpers against fixed digests, Wycheproof
 * vectors and edge cases. Digests are turned into Bytes first so that they compare directly with
 * decoded hex. The vector tests walk the groups of a loaded JSON file, where the result field of a
 * case decides whether a match or a refusal is expected.
 */
#include "protocol/hashes.h"

#include <gtest/gtest.h>

#include "wycheproof.h"

namespace qv {
namespace {

using test::fromHex;
using test::hexField;

Bytes toBytes(const Digest256& d) {
    return Bytes(d.begin(), d.end());
}

// FIPS 180-2 examples: empty, one block, and a message spanning two blocks.
struct ShaCase {
    std::string message;
    const char* digest;
};
const ShaCase kShaCases[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(Sha256, KnownDigestsOneShotAndIncremental) {
    for (const ShaCase& c : kShaCases) {
        EXPECT_EQ(toBytes(sha256(asBytes(c.message))), fromHex(c.digest)) << c.message;
        // Fed in uneven pieces, as a transcript is built.
        Sha256 h;
        // The 56-byte message goes in as eight updates of 7 bytes and "abc" as a single one, since
        // substr stops at the end. The empty message makes no update at all, so finish must also
        // work on a fresh object.
        for (std::size_t at = 0; at < c.message.size(); at += 7)
            h.update(asBytes(std::string_view(c.message).substr(at, 7)));
        EXPECT_EQ(toBytes(h.finish()), fromHex(c.digest)) << c.message;
    }
}

// Finishing ends the object's use: a later update or a second finish throws instead of returning a
// wrong digest.
TEST(Sha256, UseAfterFinishIsRefused) {
    Sha256 h;
    h.update(asBytes("abc"));
    h.finish();
    EXPECT_THROW(h.update(asBytes("x")), std::logic_error);
    EXPECT_THROW(h.finish(), std::logic_error);
}

TEST(HmacSha256, WycheproofFullSizeTags) {
    const auto doc = test::loadWycheproof("hmac_sha256_test.json");
    for (const auto& group : doc.at("testGroups")) {
        // Tag sizes in these files are in bits, so 256 is the full 32-byte tag.
        if (group.at("tagSize") != 256)
            continue;  // truncated tags are not used
        for (const auto& t : group.at("tests")) {
            SCOPED_TRACE(test::describe(t));
            const Bytes tag = toBytes(hmacSha256(hexField(t.at("key")), hexField(t.at("msg"))));
            if (t.at("result") == "valid")
                EXPECT_EQ(tag, hexField(t.at("tag")));
            else
                EXPECT_FALSE(constantTimeEqual(tag, hexField(t.at("tag"))));
        }
    }
}

TEST(HkdfSha256, Wycheproof) {
    const auto doc = test::loadWycheproof("hkdf_sha256_test.json");
    for (const auto& group : doc.at("testGroups")) {
        for (const auto& t : group.at("tests")) {
            SCOPED_TRACE(test::describe(t));
            const Bytes ikm = hexField(t.at("ikm")), salt = hexField(t.at("salt"));
            const Bytes info = hexField(t.at("info"));
            const std::size_t size = t.at("size").get<std::size_t>();
            if (t.at("result") == "valid")
                EXPECT_EQ(hkdfSha256(ikm, salt, info, size), hexField(t.at("okm")));
            else
                EXPECT_THROW(hkdfSha256(ikm, salt, info, size), std::invalid_argument);
        }
    }
}

// Zero length is allowed and gives an empty result. The maximum is inclusive, and one byte more
// throws rather than returning shortened output.
TEST(HkdfSha256, LengthLimits) {
    const Bytes ikm(32, 0x0b);
    EXPECT_TRUE(hkdfSha256(ikm, {}, {}, 0).empty());
    EXPECT_EQ(hkdfSha256(ikm, {}, {}, kHkdfSha256MaxLength).size(), kHkdfSha256MaxLength);
    EXPECT_THROW(hkdfSha256(ikm, {}, {}, kHkdfSha256MaxLength + 1), std::invalid_argument);
}

// Inputs of different length are unequal even when one is a prefix of the other, and two empty
// inputs are equal.
TEST(ConstantTimeEqual, Cases) {
    struct Case {
        Bytes a, b;
        bool equal;
    } cases[] = {
        {{}, {}, true},
        {{1, 2, 3}, {1, 2, 3}, true},
        {{1, 2, 3}, {1, 2, 4}, false},
        {{1, 2, 3}, {1, 2}, false},
        {{}, {0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(constantTimeEqual(c.a, c.b), c.equal);
}

TEST(RandomBytes, SizeAndFreshness) {
    EXPECT_TRUE(randomBytes(0).empty());
    const Bytes a = randomBytes(32), b = randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two independent 32-byte draws coincide with a chance of 2^-256, so equality would mean the
    // output repeats.
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace qv
