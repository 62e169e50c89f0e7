/*
 * Checks a cipher that seals a sequence of messages with a running counter in the nonce. Sender
 * and receiver are separate objects with the same key, and each keeps its own count, so they agree
 * only while messages are opened once and in order. The tests fix the nonce and sealed bytes
 * first, then show what moves the count: sealing, opening and a failed authentication do, while a
 * message too short for a tag does not.
 */
#include "protocol/channel_cipher.h"

#include <gtest/gtest.h>

#include "protocol/protocol_error.h"
#include "wycheproof.h"

namespace qv {
namespace {

using test::fromHex;

// Shared by the tests, which rely on a new cipher starting at counter 0: two ciphers made from
// this key produce the same bytes.
const Bytes kKey = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

TEST(ChannelCipher, NonceLayout) {
    struct Case {
        std::uint8_t direction;
        std::uint64_t counter;
        const char* hex;
    } cases[] = {
        {0, 0, "000000000000000000000000"},
        {0, 1, "000000000000000000000001"},
        {0, 0x0102030405060708, "000000000102030405060708"},
        {1, 0x0102030405060708, "000000010102030405060708"},
        {2, UINT64_MAX, "00000002ffffffffffffffff"},
    };
    for (const Case& c : cases) {
        // Direction sits in the fourth byte after three zeros, followed by the counter as eight
        // big-endian bytes. Direction 1 with counter 0x0102030405060708 gives 00000001 and then
        // 0102030405060708.
        const auto nonce = makeNonce(c.direction, c.counter);
        EXPECT_EQ(Bytes(nonce.begin(), nonce.end()), fromHex(c.hex)) << c.hex;
    }
}

// Sealed pongs (plaintext 0x07) for counters 0, 1, 2 under kKey, produced by
// an independent ChaCha20-Poly1305 implementation with nonce 0^4 || counter.
TEST(ChannelCipher, SealsPongsWithTheCounterAsNonce) {
    const char* expected[] = {"1f0c986141f2c86d57ab7cb4899394b3d2",
                              "6e0dcf9d8372e64b831773e110842fb4f7",
                              "4a3bc391b440fce949c15a3ca3c0f0ed0d"};
    ChannelCipher sender(kKey);
    ChannelCipher receiver(kKey);
    const Bytes pong{0x07};
    for (std::uint64_t n = 0; n < 3; ++n) {
        // counter() is the value the next message will use, so it equals n before message n is
        // sealed.
        EXPECT_EQ(sender.counter(), n);
        const Bytes sealed = sender.seal(pong);
        // One byte of plaintext and 16 bytes of tag.
        ASSERT_EQ(sealed.size(), 17u);
        EXPECT_EQ(sealed, fromHex(expected[n])) << "message " << n;
        EXPECT_EQ(receiver.open(sealed), pong);
    }
    EXPECT_EQ(sender.counter(), 3u);
    EXPECT_EQ(receiver.counter(), 3u);
}

TEST(ChannelCipher, SealIntoMatchesSeal) {
    // Both must seal equally often. A call on one without its counterpart on the other would leave
    // them on different nonces, and the later comparison would fail.
    ChannelCipher a(kKey), b(kKey);
    const Bytes msg = fromHex("0b00112233");
    Bytes out(msg.size() + 16);
    a.sealInto(msg, out);
    EXPECT_EQ(out, b.seal(msg));
    EXPECT_EQ(a.counter(), 1u);
    // Type byte and payload sealed from where they lie: the same message.
    const std::uint8_t type = 0x0b;
    a.sealInto(ByteSpan(&type, 1), ByteSpan(msg).subspan(1), out);
    EXPECT_EQ(out, b.seal(msg));
    // out still has 5 + 16 = 21 bytes, while a lone type byte seals to 17. An output that is too
    // large is refused, not partly filled.
    EXPECT_THROW(a.sealInto(ByteSpan(&type, 1), {}, out), std::invalid_argument);
}

TEST(ChannelCipher, EmptyAndOneBytePlaintexts) {
    ChannelCipher sender(kKey), receiver(kKey);
    const Bytes empty = sender.seal({});
    ASSERT_EQ(empty.size(), 16u);
    EXPECT_TRUE(receiver.open(empty).empty());
    // This opens only if the empty message before it took a counter value on both sides.
    const Bytes one = sender.seal(Bytes{0x06});
    EXPECT_EQ(receiver.open(one), Bytes{0x06});
}

TEST(ChannelCipher, ShortMessageIsRefusedWithoutTakingACounter) {
    ChannelCipher receiver(kKey);
    for (std::size_t n = 0; n < 16; ++n) {
        try {
            receiver.open(Bytes(n));
            ADD_FAILURE() << n << " bytes accepted";
        } catch (const ProtocolError& e) {
            EXPECT_STREQ(e.what(), "short message") << n << " bytes";
        }
    }
    // Still 0 after sixteen refusals, so the sender's first message could still be opened.
    EXPECT_EQ(receiver.counter(), 0u);
}

// The receiver only ever accepts messages in the order they were sealed: it
// opens the sequence of sent messages listed in `order` and must first fail at
// position `failsAt`.
TEST(ChannelCipher, ReplayDropAndReorderFailAuthentication) {
    // In "drop middle", message 0 opens at counter 0. Message 2, sealed with counter 2, is then
    // tried with counter 1 and fails at step 1.
    struct Case {
        const char* name;
        std::vector<int> order;
        std::size_t failsAt;
    } cases[] = {
        {"replay", {0, 0}, 1},  {"replay later", {0, 1, 2, 1}, 3},
        {"drop", {1}, 0},       {"drop middle", {0, 2}, 1},
        {"reorder", {1, 0}, 0}, {"reorder after start", {0, 2, 1}, 1},
    };
    for (const Case& c : cases) {
        ChannelCipher sender(kKey), receiver(kKey);
        std::vector<Bytes> sent;
        // All three are sealed before any is opened, so sent[i] always carries counter i, whatever
        // order follows.
        for (std::uint8_t i = 0; i < 3; ++i)
            sent.push_back(sender.seal(Bytes{0x20, i}));
        for (std::size_t step = 0; step < c.order.size(); ++step) {
            const Bytes& sealed = sent[c.order[step]];
            if (step < c.failsAt) {
                // Before failsAt the order runs 0, 1, 2, so the step is also the message's second
                // byte.
                EXPECT_EQ(receiver.open(sealed), (Bytes{0x20, static_cast<std::uint8_t>(step)}))
                    << c.name;
                continue;
            }
            try {
                receiver.open(sealed);
                ADD_FAILURE() << c.name << ": accepted at step " << step;
            } catch (const ProtocolError& e) {
                EXPECT_STREQ(e.what(), "message failed authentication") << c.name;
            }
            // A failed message still used up its counter value.
            EXPECT_EQ(receiver.counter(), step + 1) << c.name;
            // The row fixes only the first failure, so the rest of its order is not tried.
            break;
        }
    }
}

TEST(ChannelCipher, KeyMustBe32Bytes) {
    for (std::size_t n : {0u, 16u, 31u, 33u, 64u}) {
        try {
            // The braces matter: with parentheses this would declare a function named c, and no
            // cipher would be constructed.
            ChannelCipher c{Bytes(n)};
            ADD_FAILURE() << n << "-byte key accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "bad key");
        }
    }
}

}  // namespace
}  // namespace qv
