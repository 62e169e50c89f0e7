/*
 * Pins the byte layout of frame piece headers and of the hello message. Writers are compared with
 * literal bytes, so a reader and writer that change together still fail, and near misses made from
 * a good message must be refused.
 */
#include "protocol/media_datagram.h"

#include <gtest/gtest.h>

#include "wycheproof.h"

namespace qv::media {
namespace {

using test::fromHex;

TEST(MediaDatagram, PieceHeaderBytes) {
    // After the type byte come big-endian fields of 4, 2 and 2 bytes, a fixed 08, then 4 bytes:
    // 1101 is written as 0000044d.
    struct Case {
        PieceHeader header;
        const char* hex;
    } cases[] = {
        {{0, 0, 1, 1}, "03 00000000 0000 0001 08 00000001"},
        {{0x01020304, 2, 2, 1101}, "03 01020304 0002 0002 08 0000044d"},
        {{0xfffffffe, 36862, 32767, 36043700}, "03 fffffffe 8ffe 7fff 08 0225fbb4"},
    };
    for (const Case& c : cases) {
        std::string hex = c.hex;
        std::erase(hex, ' ');
        const Bytes expected = fromHex(hex);
        std::array<std::uint8_t, kPieceHeaderSize> written{};
        writePieceHeader(c.header, written);
        EXPECT_EQ(Bytes(written.begin(), written.end()), expected) << c.hex;
        EXPECT_EQ(readPieceHeader(expected), c.header) << c.hex;
    }
}

TEST(MediaDatagram, NotAPieceHeader) {
    const Bytes good = fromHex("030000000100000001080000000a");
    ASSERT_TRUE(readPieceHeader(good));
    Bytes shortOne(good.begin(), good.end() - 1);
    Bytes otherType = good, otherGroup = good;
    otherType[0] = kKeepalive;
    // Offset 9 follows the type byte and the fields of 4, 2 and 2 bytes; the reader wants 8 there.
    otherGroup[9] = 16;
    for (const Bytes& bad : {shortOne, otherType, otherGroup, Bytes{}})
        EXPECT_FALSE(readPieceHeader(bad)) << bad.size();
}

TEST(MediaDatagram, HelloCarriesTheToken) {
    const Bytes token = fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    const std::span<const std::uint8_t, kTokenSize> tokenSpan(token.data(), kTokenSize);
    const auto hello = encodeHello(tokenSpan);
    EXPECT_EQ(Bytes(hello.begin(), hello.end()), fromHex("01a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
    EXPECT_TRUE(isHelloFor(hello, tokenSpan));

    Bytes oneByteOff(hello.begin(), hello.end());
    oneByteOff[16] ^= 0x01;
    Bytes keepalive = Bytes(hello.begin(), hello.end());
    keepalive[0] = kKeepalive;
    // Begins with a complete valid hello, so only a check of the exact length refuses it.
    Bytes longer(hello.begin(), hello.end());
    longer.push_back(0);
    for (const Bytes& bad : {oneByteOff, keepalive, longer, Bytes(hello.begin(), hello.end() - 1)})
        EXPECT_FALSE(isHelloFor(bad, tokenSpan));
}

}  // namespace
}  // namespace qv::media
