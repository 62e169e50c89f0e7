/*
 * Compares the pairing and session key derivations with vectors computed by a separate Python
 * script. The fixture runs the script, parses its JSON output and keeps it for later tests; the
 * tests then rebuild the key pairs from the given private keys and follow the chain from shared
 * value and transcript to proof, code and direction keys. Signatures go the other way: they are
 * made here and passed to the script for verification. The pairing code conversion is also tested
 * on its own with fixed bytes.
 */
#include "protocol/handshake_crypto.h"

#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "protocol/hex.h"
#include "support/run_command.h"

#include "protocol/json_util.h"
#include "protocol/p256.h"
#include "support/test_paths.h"
#include "wycheproof.h"

namespace qv {
namespace {

using test::fromHex;
using test::hexField;

// Runs the independent Python implementation. Its arguments are hex only, so
// they need no quoting beyond the script path.
test::CommandResult runVectorScript(const std::string& arguments = {}) {
    return test::runCommand("/usr/bin/python3 '" +
                            test::sourcePath("tests/protocol/handshake_vectors.py") + "' " +
                            arguments);
}

// The accessors dereference vectors_, so they may be used only after SetUp has succeeded. Its
// ASSERT failures are fatal, and GoogleTest then does not run the test body.
class HandshakeVectors : public ::testing::Test {
protected:
    // Loaded in SetUp rather than SetUpTestSuite: a failure there would only
    // skip the tests, and a missing interpreter, script or `cryptography`
    // package must fail them, since these vectors are the only outside check.
    void SetUp() override {
        // A successful run is reused by the later tests in the same process. After a failure
        // vectors_ is still empty, so the next test tries again and fails for itself.
        if (vectors_)
            return;
        const test::CommandResult run = runVectorScript();
        ASSERT_EQ(run.exitCode, 0) << "handshake_vectors.py failed (is python3-cryptography "
                                      "installed?); output:\n"
                                   << run.output;
        std::optional<Json> parsed = parseJsonObject(asBytes(run.output));
        ASSERT_TRUE(parsed) << run.output;
        // Stored only after the exit code and the parse have been checked, so bad output is never
        // kept.
        vectors_ = std::move(parsed);
    }

    static const Json& inputs() { return vectors_->at("inputs"); }
    static const Json& pairing() { return vectors_->at("pair"); }
    static const Json& session() { return vectors_->at("session"); }
    static P256KeyPair key(const char* name) {
        return P256KeyPair::fromPrivateKey(hexField(inputs().at(name)));
    }

    // Static because GoogleTest builds a new fixture object for each test; an ordinary member
    // would run the script again every time.
    static inline std::optional<Json> vectors_;
};

// Checks every stage against its own vector, so the first mismatch shows where the derivation
// departs from the Python one.
TEST_F(HandshakeVectors, Pairing) {
    const P256KeyPair signing = key("device_signing_private");
    const P256KeyPair deviceEphemeral = key("pair_device_ephemeral_private");
    const P256KeyPair hostEphemeral = key("pair_host_ephemeral_private");
    EXPECT_EQ(toHex(signing.publicKey()), pairing().at("device_signing_public"));
    EXPECT_EQ(toHex(deviceEphemeral.publicKey()), pairing().at("device_ephemeral_public"));
    EXPECT_EQ(toHex(hostEphemeral.publicKey()), pairing().at("host_ephemeral_public"));

    // Both ends of the exchange reach the same value.
    const auto hostShared = hostEphemeral.ecdh(deviceEphemeral.publicKey());
    const auto deviceShared = deviceEphemeral.ecdh(hostEphemeral.publicKey());
    ASSERT_TRUE(hostShared && deviceShared);
    EXPECT_EQ(toHex(*hostShared), pairing().at("shared"));
    EXPECT_EQ(toHex(*deviceShared), pairing().at("shared"));

    // The argument order is part of the protocol: device key before host key, and device id before
    // host id. Swapping two of them would change the transcript and everything derived from it.
    const Digest256 transcript =
        handshake::pairTranscript(deviceEphemeral.publicKey(), hostEphemeral.publicKey(),
                                  inputs().at("device_id").get<std::string>(),
                                  inputs().at("host_id").get<std::string>(), signing.publicKey());
    EXPECT_EQ(toHex(transcript), pairing().at("transcript"));
    EXPECT_EQ(toHex(handshake::pairProof(transcript)), pairing().at("proof"));
    EXPECT_EQ(handshake::pairingCode(*hostShared, transcript), pairing().at("code"));
    // Checks the last step alone, from the script's own bytes, which separates an error in the
    // conversion to digits from one in deriving the bytes.
    EXPECT_EQ(handshake::pairingCodeFromBytes(hexField(pairing().at("code_bytes"))),
              pairing().at("code"));

    const Bytes secret = handshake::pairedSecret(*hostShared, transcript);
    EXPECT_EQ(toHex(secret), pairing().at("paired_secret"));
    // The direction keys depend on the paired secret, the shared value and the transcript
    // together, and each direction is compared with its own key.
    const handshake::DirectionKeys keys = handshake::directionKeys(secret, *hostShared, transcript);
    EXPECT_EQ(toHex(keys.deviceToHost), pairing().at("device_to_host"));
    EXPECT_EQ(toHex(keys.hostToDevice), pairing().at("host_to_device"));
}

TEST_F(HandshakeVectors, Session) {
    const P256KeyPair deviceEphemeral = key("session_device_ephemeral_private");
    const P256KeyPair hostEphemeral = key("session_host_ephemeral_private");
    EXPECT_EQ(toHex(deviceEphemeral.publicKey()), session().at("device_ephemeral_public"));
    EXPECT_EQ(toHex(hostEphemeral.publicKey()), session().at("host_ephemeral_public"));

    // This shared value begins with a zero byte: it must stay 32 bytes long.
    const auto shared = hostEphemeral.ecdh(deviceEphemeral.publicKey());
    // ecdh returns an optional, so it has to be checked before the value is read.
    ASSERT_TRUE(shared);
    EXPECT_EQ(toHex(*shared), session().at("shared"));

    const Digest256 transcript = handshake::sessionTranscript(
        hexField(inputs().at("session_device_nonce")), hexField(inputs().at("session_host_nonce")),
        deviceEphemeral.publicKey(), hostEphemeral.publicKey());
    EXPECT_EQ(toHex(transcript), session().at("transcript"));
    EXPECT_EQ(toHex(handshake::sessionProof(transcript)), session().at("proof"));

    // A session mixes the secret kept from pairing with a fresh shared value and transcript. The
    // secret comes from the vectors rather than from a computation here, so an error in the
    // pairing code does not spread into this test.
    const handshake::DirectionKeys keys =
        handshake::directionKeys(hexField(pairing().at("paired_secret")), *shared, transcript);
    EXPECT_EQ(toHex(keys.deviceToHost), session().at("device_to_host"));
    EXPECT_EQ(toHex(keys.hostToDevice), session().at("host_to_device"));
}

// Our signatures must verify in another implementation, and the check there
// must be a real one: a signature over a different proof is refused.
TEST_F(HandshakeVectors, OurSignaturesVerifyInPython) {
    const P256KeyPair signing = key("device_signing_private");
    const std::string publicHex = toHex(signing.publicKey());
    for (const char* part : {"pair", "session"}) {
        SCOPED_TRACE(part);
        const Bytes proof = hexField(vectors_->at(part).at("proof"));
        // The signature is not compared with a fixed value; it is judged by whether the other side
        // accepts it.
        const Bytes signature = signing.sign(proof);
        const test::CommandResult good =
            runVectorScript("--verify " + publicHex + " " + toHex(proof) + " " + toHex(signature));
        // Both the exit code and the printed result must agree, so a script that ends normally
        // without verifying does not pass.
        EXPECT_EQ(good.exitCode, 0) << good.output;
        EXPECT_NE(good.output.find("\"valid\": true"), std::string::npos) << good.output;

        Bytes otherProof = proof;
        // Flipping one bit keeps the length and form of the proof, so only its content can be the
        // reason for the refusal.
        otherProof[0] ^= 1;
        const test::CommandResult bad = runVectorScript("--verify " + publicHex + " " +
                                                        toHex(otherProof) + " " + toHex(signature));
        EXPECT_EQ(bad.exitCode, 1) << bad.output;
    }
}

// Four bytes are read as a big-endian number, the top bit is dropped, and the remainder modulo one
// million is written with leading zeros. 800f423f thus becomes 0f423f, which is 999999.
TEST(PairingCode, FromDerivedBytes) {
    const struct {
        const char* bytes;
        const char* code;
    } cases[] = {
        {"ffffffff", "483647"},                          // 2147483647 after dropping the top bit
        {"00000007", "000007"},                          // padded to six digits
        {"7fffffff", "483647"},                          // the top bit never counts
        {"80000000", "000000"}, {"000f4240", "000000"},  // exactly one million
        {"000f423f", "999999"}, {"800f423f", "999999"}, {"075bcd15", "456789"},  // 123456789
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(handshake::pairingCodeFromBytes(fromHex(c.bytes)), c.code);
    }
}

}  // namespace
}  // namespace qv
