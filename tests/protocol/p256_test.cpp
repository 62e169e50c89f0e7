#include "protocol/p256.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "wycheproof.h"

namespace qv {
namespace {

using test::fromHex;
using test::hexField;

// Wycheproof private keys are ASN.1 integers (a leading zero byte when the high
// bit is set, or fewer bytes when the value is small): bring them to 32 bytes.
Bytes scalar32(Bytes raw) {
    while (raw.size() > 32 && raw.front() == 0)
        raw.erase(raw.begin());
    Bytes out(32 - std::min<std::size_t>(raw.size(), 32), 0);
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

const std::string kGenerator =
    "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
    "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
// Points whose coordinate is small enough that adding p still fits in 32 bytes:
// (0, y) and (x, 1) are on the curve; the same coordinate plus p satisfies the
// equation mod p but is not a canonical field element.
const std::string kPointX0 =
    "040000000000000000000000000000000000000000000000000000000000000000"
    "66485c780e2f83d72433bd5d84a06bb6541c2af31dae871728bf856a174f93f4";
const std::string kPointX0PlusP =
    "04ffffffff00000001000000000000000000000000ffffffffffffffffffffffff"
    "66485c780e2f83d72433bd5d84a06bb6541c2af31dae871728bf856a174f93f4";
const std::string kPointY1 =
    "046916fac45e568b6b9e2e2ecd611b282e5fcc40a3067d601057f879ce5a8a73cc"
    "0000000000000000000000000000000000000000000000000000000000000001";
const std::string kPointY1PlusP =
    "046916fac45e568b6b9e2e2ecd611b282e5fcc40a3067d601057f879ce5a8a73cc"
    "ffffffff00000001000000000000000000000001000000000000000000000000";

TEST(P256PublicKeyCheck, Cases) {
    Bytes generator = fromHex(kGenerator);
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = generator;
        b[at] = value;
        return b;
    };
    Bytes compressed(generator.begin(), generator.begin() + 33);
    compressed[0] = 0x02;  // the generator's Y is even
    Bytes hybrid = with(0, 0x06);
    struct Case {
        const char* name;
        Bytes key;
        bool valid;
    } cases[] = {
        {"generator", generator, true},
        {"x = 0", fromHex(kPointX0), true},
        {"y = 1", fromHex(kPointY1), true},
        {"x + p", fromHex(kPointX0PlusP), false},
        {"y + p", fromHex(kPointY1PlusP), false},
        {"off curve", with(64, generator[64] ^ 1), false},
        {"compressed (33 bytes)", compressed, false},
        {"hybrid prefix 0x06", hybrid, false},
        {"prefix 0x00", with(0, 0x00), false},
        {"64 bytes", Bytes(generator.begin() + 1, generator.end()), false},
        {"66 bytes", concat({generator, Bytes{0}}), false},
        {"empty", {}, false},
        {"all zero", concat({Bytes{4}, Bytes(64, 0)}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidP256PublicKey(c.key), c.valid) << c.name;
}

// Wycheproof's ECDH files: the point file gives the peer key as a SEC1 point;
// the ASN file wraps it in SubjectPublicKeyInfo, which we unwrap only when it is
// the plain named-curve form, because the other cases there test ASN.1 and
// curve-parameter parsing that this protocol does not have.
void runEcdhVectors(const char* file, bool spki) {
    static const std::string kSpkiPrefix = "3059301306072a8648ce3d020106082a8648ce3d030107034200";
    const auto doc = test::loadWycheproof(file);
    for (const auto& group : doc.at("testGroups")) {
        for (const auto& t : group.at("tests")) {
            SCOPED_TRACE(std::string(file) + " " + test::describe(t));
            std::string pubHex = t.at("public");
            if (spki) {
                if (pubHex.size() != kSpkiPrefix.size() + 130 ||
                    pubHex.rfind(kSpkiPrefix, 0) != 0 || t.at("result") == "acceptable")
                    continue;
                pubHex = pubHex.substr(kSpkiPrefix.size());
            }
            const Bytes peer = fromHex(pubHex);
            const auto self = P256KeyPair::fromPrivateKey(scalar32(hexField(t.at("private"))));
            const auto shared = self.ecdh(peer);
            if (t.at("result") == "valid") {
                EXPECT_TRUE(isValidP256PublicKey(peer));
                ASSERT_TRUE(shared);
                EXPECT_EQ(Bytes(shared->begin(), shared->end()), hexField(t.at("shared")));
            } else {
                // Invalid, and in the point file also "acceptable" compressed
                // points: our key check demands the 65-byte uncompressed form.
                EXPECT_FALSE(isValidP256PublicKey(peer));
                EXPECT_FALSE(shared);
            }
        }
    }
}

TEST(P256Ecdh, WycheproofEcpoint) {
    runEcdhVectors("ecdh_secp256r1_ecpoint_test.json", false);
}

TEST(P256Ecdh, WycheproofSubjectPublicKeyInfo) {
    runEcdhVectors("ecdh_secp256r1_test.json", true);
}

TEST(P256Ecdh, CompressedPointsAreRejectedEvenWhereWycheproofAcceptsThem) {
    const auto doc = test::loadWycheproof("ecdh_secp256r1_ecpoint_test.json");
    int seen = 0;
    for (const auto& group : doc.at("testGroups"))
        for (const auto& t : group.at("tests")) {
            const Bytes peer = hexField(t.at("public"));
            if (peer.size() != 33)
                continue;
            ++seen;
            const auto self = P256KeyPair::fromPrivateKey(scalar32(hexField(t.at("private"))));
            EXPECT_FALSE(self.ecdh(peer)) << test::describe(t);
        }
    EXPECT_GT(seen, 0) << "the file no longer has compressed points";
}

TEST(P256KeyPair, GeneratedKeysAgreeAndRoundTrip) {
    const auto a = P256KeyPair::generate(), b = P256KeyPair::generate();
    EXPECT_TRUE(isValidP256PublicKey(a.publicKey()));
    EXPECT_NE(a.publicKey(), b.publicKey());
    const auto ab = a.ecdh(b.publicKey()), ba = b.ecdh(a.publicKey());
    ASSERT_TRUE(ab && ba);
    EXPECT_EQ(*ab, *ba);

    const auto restored = P256KeyPair::fromPrivateKey(a.privateKey());
    EXPECT_EQ(restored.publicKey(), a.publicKey());
    EXPECT_EQ(restored.privateKey(), a.privateKey());
}

TEST(P256KeyPair, PrivateScalarOutOfRangeIsRefused) {
    const Bytes order = fromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    Bytes orderMinusOne = order;
    orderMinusOne.back() -= 1;
    EXPECT_NO_THROW(P256KeyPair::fromPrivateKey(orderMinusOne));
    const auto one = P256KeyPair::fromPrivateKey(scalar32({1}));
    EXPECT_EQ(Bytes(one.publicKey().begin(), one.publicKey().end()), fromHex(kGenerator));
    for (const Bytes& bad : {Bytes(32, 0), order, Bytes(32, 0xff), Bytes(31, 1), Bytes(33, 1)})
        EXPECT_THROW(P256KeyPair::fromPrivateKey(bad), std::invalid_argument);
}

// Flags of Wycheproof "invalid" signatures whose only flaw is an integer
// encoding that our decoding rule deliberately accepts: integer contents are
// read as unsigned, so a missing 0x00 before a high bit is not an error.
const std::set<std::string> kDeliberatelyAcceptedFlags = {"MissingZero"};

bool onlyAcceptedFlags(const nlohmann::json& flags) {
    if (flags.empty())
        return false;
    for (const auto& f : flags)
        if (!kDeliberatelyAcceptedFlags.count(f.get<std::string>()))
            return false;
    return true;
}

TEST(EcdsaP256Verify, Wycheproof) {
    const auto doc = test::loadWycheproof("ecdsa_secp256r1_sha256_test.json");
    int acceptedByRule = 0;
    for (const auto& group : doc.at("testGroups")) {
        const auto& keyInfo = group.contains("publicKey") ? group.at("publicKey") : group.at("key");
        const Bytes key = keyInfo.contains("uncompressed")
                              ? hexField(keyInfo.at("uncompressed"))
                              : concat({Bytes{4}, scalar32(hexField(keyInfo.at("wx"))),
                                        scalar32(hexField(keyInfo.at("wy")))});
        ASSERT_TRUE(isValidP256PublicKey(key));
        for (const auto& t : group.at("tests")) {
            SCOPED_TRACE(test::describe(t));
            const bool verified =
                ecdsaP256Verify(key, hexField(t.at("msg")), hexField(t.at("sig")));
            const std::string result = t.at("result");
            if (result == "valid") {
                EXPECT_TRUE(verified);
            } else if (onlyAcceptedFlags(t.at("flags"))) {
                // Invalid or acceptable in Wycheproof, accepted by our rule.
                EXPECT_TRUE(verified);
                ++acceptedByRule;
            } else {
                // Invalid, and any "acceptable" BER form: the strict rule refuses.
                EXPECT_FALSE(verified);
            }
        }
    }
    EXPECT_GT(acceptedByRule, 0) << "no case exercises the deliberate exception any more";
}

// DER for SEQUENCE { INTEGER r, INTEGER s } with the given raw contents.
Bytes derSignature(const Bytes& r, const Bytes& s) {
    Bytes body = concat({Bytes{0x02, static_cast<std::uint8_t>(r.size())}, r,
                         Bytes{0x02, static_cast<std::uint8_t>(s.size())}, s});
    return concat({Bytes{0x30, static_cast<std::uint8_t>(body.size())}, body});
}

// Splits a DER signature from OpenSSL into its integer contents.
std::pair<Bytes, Bytes> splitSignature(const Bytes& der) {
    const std::size_t rLen = der[3];
    Bytes r(der.begin() + 4, der.begin() + 4 + rLen);
    const std::size_t sAt = 4 + rLen;
    Bytes s(der.begin() + sAt + 2, der.begin() + sAt + 2 + der[sAt + 1]);
    return {r, s};
}

TEST(EcdsaP256Verify, SignRoundTripAndEncodingRule) {
    const auto key = P256KeyPair::generate();
    const Bytes message = fromHex("0102030405");
    const Bytes sig = key.sign(message);
    ASSERT_TRUE(ecdsaP256Verify(key.publicKey(), message, sig));
    EXPECT_FALSE(ecdsaP256Verify(key.publicKey(), fromHex("0102030406"), sig));

    const auto [r, s] = splitSignature(sig);
    ASSERT_EQ(derSignature(r, s), sig);
    auto stripped = [](Bytes v) {
        while (!v.empty() && v.front() == 0)
            v.erase(v.begin());
        return v;
    };
    auto padded = [&](const Bytes& v, std::size_t size) {
        const Bytes m = stripped(v);
        return concat({Bytes(size - m.size(), 0), m});
    };
    const Bytes rMin = stripped(r), sMin = stripped(s);
    const Bytes z{0};
    Bytes trailing = concat({sig, z});
    trailing[1] += 1;  // the SEQUENCE length still covers everything
    struct Case {
        const char* name;
        Bytes signature;
        bool verifies;
    } cases[] = {
        // Deliberate: contents are read as unsigned, so neither a missing sign
        // byte nor redundant leading zeros matter...
        {"no sign bytes", derSignature(rMin, sMin), true},
        {"zero-padded to 33 bytes", derSignature(padded(r, 33), padded(s, 33)), true},
        // ...but the 33-byte limit still holds.
        {"r padded to 34 bytes", derSignature(padded(r, 34), s), false},
        {"trailing byte inside sequence", trailing, false},
        {"trailing byte after sequence", concat({sig, z}), false},
        {"empty r", derSignature({}, s), false},
        {"r = 0", derSignature(z, s), false},
        {"s = n",
         derSignature(r,
                      fromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551")),
         false},
        {"too short", Bytes{0x30, 0x05, 0x02, 0x01, 0x01, 0x02, 0x01}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ecdsaP256Verify(key.publicKey(), message, c.signature), c.verifies) << c.name;

    // The signer's key in compressed form is not a key our rule accepts.
    Bytes compressed(key.publicKey().begin(), key.publicKey().begin() + 33);
    compressed[0] = 0x02 | (key.publicKey()[64] & 1);
    EXPECT_FALSE(ecdsaP256Verify(compressed, message, sig));
}

}  // namespace
}  // namespace qv
