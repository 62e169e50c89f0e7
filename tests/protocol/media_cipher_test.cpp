/*
 * Checks that sealed media datagrams match independently made bytes, open only at the opposite
 * side, and open at most once. Both ends share one key; the cipher's side and a counter that rises
 * by one per seal form the nonce, so the order of seal calls decides the bytes. A datagram is the
 * 8-byte counter, the ciphertext and a 16-byte tag. A receiver also keeps a 64-counter replay
 * window, so tests use fresh ciphers or rely on the order of their steps.
 */
#include "protocol/media_cipher.h"

#include <gtest/gtest.h>

#include "protocol/media_datagram.h"
#include "wycheproof.h"

namespace qv {
namespace {

using test::fromHex;

const Bytes kKey = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Takes the bytes by value, so the caller's datagram stays intact for the next alteration. The
// index must lie inside the buffer.
Bytes flipped(Bytes bytes, std::size_t at, std::uint8_t mask = 0x01) {
    bytes[at] ^= mask;
    return bytes;
}

// Datagrams sealed under kKey by an independent ChaCha20-Poly1305
// implementation (Python's cryptography package) with the nonce
// 00 00 00 side || counter big-endian, side 1 for the host and 2 for the device.
TEST(MediaCipher, KnownDatagramsInBothDirections) {
    const Bytes pieceHeader = fromHex("030000000700000001080000000b");
    const ByteSpan word = asBytes("hello, wire");
    const Bytes pieceData(word.begin(), word.end());
    struct Case {
        const char* name;
        MediaSide sealer;
        Bytes plaintext;
        const char* sealed;
    } cases[] = {
        {"hello ack",
         MediaSide::Host,
         {0x02},
         "0000000000000000a927acb3ed70a66387b84b2830599a0772"},
        {"frame piece", MediaSide::Host, concat({pieceHeader, pieceData}),
         "0000000000000001e20ae50ff8d4770438c7a36ca4ebe07653c10f904cc74645ab356d71e74c93ee5ae9ee"
         "f1d99556eea2"},
        {"hello", MediaSide::Device, fromHex("01a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"),
         "00000000000000002b7e807dfcfd00475b7b766f6020d2aa25c4faa6db3309532f719acf7a9d6fcaef"},
        {"keepalive",
         MediaSide::Device,
         {0x04},
         "000000000000000137634f8e72ddc131e96a36948c278e39fe"},
    };
    // One pair serves the whole table, so row order fixes the counters: the host rows get 0 and 1,
    // and so do the device rows. Swapping two rows of one side would break the expected bytes.
    MediaCipher host(kKey, MediaSide::Host), device(kKey, MediaSide::Device);
    for (const Case& c : cases) {
        MediaCipher& sealer = c.sealer == MediaSide::Host ? host : device;
        MediaCipher& opener = c.sealer == MediaSide::Host ? device : host;
        EXPECT_EQ(sealer.seal(c.plaintext), fromHex(c.sealed)) << c.name;
        EXPECT_EQ(opener.open(fromHex(c.sealed)), c.plaintext) << c.name;
    }
    EXPECT_EQ(host.sendCounter(), 2u);
    EXPECT_EQ(device.sendCounter(), 2u);

    // A piece sealed from its header and data where they lie gives the same bytes.
    MediaCipher again(kKey, MediaSide::Host);
    // Uses up counter 0, so that the piece below is sealed with counter 1 like the table's second
    // row.
    again.seal(Bytes{0x02});
    // 14 header bytes, 11 data bytes and 24 of overhead (8 counter, 16 tag) give 49.
    Bytes out(pieceHeader.size() + pieceData.size() + kMediaOverhead);
    again.sealInto(pieceHeader, pieceData, out);
    EXPECT_EQ(out, fromHex(cases[1].sealed));
}

TEST(MediaCipher, DatagramsOpenOnlyAtTheOtherEnd) {
    MediaCipher host(kKey, MediaSide::Host), otherHost(kKey, MediaSide::Host);
    MediaCipher device(kKey, MediaSide::Device), otherDevice(kKey, MediaSide::Device);
    const Bytes fromHost = host.seal(Bytes{media::kHelloAck});
    const Bytes fromDevice = device.seal(Bytes{media::kKeepalive});
    EXPECT_FALSE(otherHost.open(fromHost));
    EXPECT_FALSE(host.open(fromHost)) << "reflected back to its sender";
    EXPECT_FALSE(otherDevice.open(fromDevice));
    // The same bytes open at the opposite end, so the refusals above were not caused by damage.
    EXPECT_TRUE(device.open(fromHost));
    EXPECT_TRUE(host.open(fromDevice));
}

TEST(MediaCipher, DatagramSizeLimits) {
    struct Case {
        std::size_t plaintextSize;
        bool opens;
    } cases[] = {
        {0, false}, {1, true}, {kMediaPlaintextMax, true}, {kMediaPlaintextMax + 1, false}};
    for (const Case& c : cases) {
        MediaCipher host(kKey, MediaSide::Host), device(kKey, MediaSide::Device);
        const Bytes plaintext(c.plaintextSize, 0x03);
        const auto opened = device.open(host.seal(plaintext));
        EXPECT_EQ(opened.has_value(), c.opens) << c.plaintextSize << " bytes";
        if (opened) {
            EXPECT_EQ(*opened, plaintext);
        }
    }
    MediaCipher device(kKey, MediaSide::Device);
    // 24 bytes hold a counter and a tag but no ciphertext; 25 is the shortest datagram that can
    // open.
    for (std::size_t n : {0u, 8u, 24u})
        EXPECT_FALSE(device.open(Bytes(n))) << n << " bytes";
}

// A datagram that fails a check must leave the replay window alone, or a forged
// high counter would shut out every genuine datagram that follows.
TEST(MediaCipher, AlteredDatagramsDoNotOpenNorMoveTheWindow) {
    MediaCipher host(kKey, MediaSide::Host);
    // The datagram is 124 bytes: counter at 0 to 7, ciphertext at 8 to 107, tag at 108 to 123.
    // Flipping byte 6 turns counter 0 into 256; had that moved the window, the genuine datagram
    // would be too old at the end.
    const Bytes genuine = host.seal(Bytes(100, 0x03));
    // Sealed independently with counter 2^63: authentic, but the counter's top
    // bit must be clear.
    const Bytes topBit = fromHex("800000000000000037082c66e531b5d9c199e208fd66e34820");
    struct Case {
        const char* name;
        Bytes datagram;
    } cases[] = {
        {"counter", flipped(genuine, 6)},
        {"counter top bit", flipped(genuine, 0, 0x80)},
        {"ciphertext", flipped(genuine, 8)},
        {"tag", flipped(genuine, genuine.size() - 1)},
        {"truncated", Bytes(genuine.begin(), genuine.end() - 1)},
        {"authentic counter 2^63", topBit},
    };
    MediaCipher device(kKey, MediaSide::Device);
    for (const Case& c : cases)
        EXPECT_FALSE(device.open(c.datagram)) << c.name;
    EXPECT_TRUE(device.open(genuine));
}

TEST(MediaCipher, ReplayWindowOfSixtyFourCounters) {
    MediaCipher host(kKey, MediaSide::Host), device(kKey, MediaSide::Device);
    // The vector index equals the counter, as one host seals from 0 upwards.
    std::vector<Bytes> sent;
    for (int i = 0; i <= 300; ++i)
        sent.push_back(host.seal(Bytes{media::kFramePiece, static_cast<std::uint8_t>(i)}));
    struct Step {
        int counter;
        bool opens;
    } steps[] = {
        {100, true},  {100, false},  // replay of the highest
        {36, false},                 // 64 below the highest
        {37, true},   {37, false},   // 63 below: once
        {99, true},   {163, true},   // 63 ahead: the seen bits shift along
        {100, false},                // now 63 below and still marked
        {99, false},                 // now 64 below
        {101, true},  {300, true},   // 64 or more ahead: only the new one is marked
        {237, true},  {236, false}, {300, false}, {0, false},
    };
    // The steps share one receiver, so their order matters: after 300 the window reaches down to
    // 237 (300 - 63), and 236 is too old even though it never arrived.
    for (const Step& s : steps) {
        const auto opened = device.open(sent[s.counter]);
        EXPECT_EQ(opened.has_value(), s.opens) << "counter " << s.counter;
        if (opened) {
            EXPECT_EQ((*opened)[1], static_cast<std::uint8_t>(s.counter));
        }
    }
}

TEST(MediaCipher, OpenIntoWritesThePlaintextToTheFrontOfTheBuffer) {
    MediaCipher host(kKey, MediaSide::Host), device(kKey, MediaSide::Device);
    const Bytes plaintext = fromHex("04050607");
    Bytes buffer(kMediaPlaintextMax, 0xEE);
    const auto opened = device.openInto(host.seal(plaintext), buffer);
    EXPECT_EQ(Bytes(opened.begin(), opened.end()), plaintext);
    EXPECT_EQ(opened.data(), buffer.data());
    // 30 bytes are long enough for a datagram, but the tag does not match. Failure is an empty
    // span, which cannot be mistaken for a result because an empty plaintext does not open either.
    EXPECT_TRUE(device.openInto(Bytes(30), buffer).empty());
}

}  // namespace
}  // namespace qv
