/*
 * Checks how a frame is cut into pieces of at most 1100 data bytes, in groups of eight, with a
 * parity piece following a group that has two or more members. Two tests take finished pieces from
 * test::piecesOf and read them back; the last drives a FramePacketizer through a sink, because the
 * frame number is state carried from one call to the next. Expected parities are computed from the
 * frame itself, so they do not depend on the packetizer's own arithmetic.
 */
#include "protocol/frame_packetizer.h"

#include <gtest/gtest.h>

#include <numeric>

#include "piece_list.h"
#include "protocol/hex.h"

namespace qv {
namespace {

using namespace media;

// Both ends are inclusive and first must not exceed last: range(0, 7) gives eight indices.
std::vector<std::uint16_t> range(std::uint16_t first, std::uint16_t last) {
    std::vector<std::uint16_t> out(last - first + 1);
    std::iota(out.begin(), out.end(), first);
    return out;
}

std::vector<std::uint16_t> join(std::initializer_list<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The piece order for a range of frame lengths; every piece's bytes are checked
// against the frame, every parity against the XOR of its group worked out here.
TEST(FramePacketizer, PieceOrderDataAndParity) {
    // The indices stand in sending order. Data pieces take 0 to count - 1 and the parity of group
    // g takes count + g: 10995 bytes make 10 pieces, so group 0 is followed by 10, and pieces 8
    // and 9 by 11.
    struct Case {
        std::size_t length;
        std::vector<std::uint16_t> indices;
    } cases[] = {
        {0, {}},
        {1, {0}},
        {1100, {0}},
        {1101, {0, 1, 2}},
        {8800, join({range(0, 7), {8}})},
        {9900, join({range(0, 7), {9}, {8}})},  // the lone ninth piece has no parity
        {10995, join({range(0, 7), {10}, {8, 9}, {11}})},
        {17601, join({range(0, 7), {17}, range(8, 15), {18}, {16}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes frame = test::frameBytes(c.length);
        // Rounds up: 1101 bytes give 2200 / 1100 = 2, and an empty frame gives 0.
        const std::size_t count = (c.length + kPieceDataSize - 1) / kPieceDataSize;
        const std::vector<Bytes> pieces = test::piecesOf(frame, 77);
        ASSERT_EQ(pieces.size(), c.indices.size());
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const auto header = readPieceHeader(pieces[p]);
            ASSERT_TRUE(header);
            EXPECT_EQ(*header, (PieceHeader{77, c.indices[p], static_cast<std::uint16_t>(count),
                                            static_cast<std::uint32_t>(c.length)}));
            const Bytes data(pieces[p].begin() + kPieceHeaderSize, pieces[p].end());
            const std::size_t index = header->index;
            // Full size and zeroed, because a parity keeps 1100 bytes even when its group ends in
            // a short piece; the absent bytes count as zero in the XOR.
            Bytes expected(kPieceDataSize, 0);
            if (index < count) {
                const std::size_t from = index * kPieceDataSize;
                expected.assign(frame.begin() + from,
                                frame.begin() + std::min(from + kPieceDataSize, c.length));
            } else {
                const std::size_t group = index - count;
                for (std::size_t i = group * 8; i < std::min(group * 8 + 8, count); ++i)
                    for (std::size_t k = 0; k < kPieceDataSize && i * kPieceDataSize + k < c.length;
                         ++k)
                        expected[k] ^= frame[i * kPieceDataSize + k];
            }
            EXPECT_EQ(data, expected) << "piece " << index;
        }
    }
}

TEST(FramePacketizer, HeaderBytes) {
    // One byte past a full piece gives the smallest frame with a parity. Its length 1101 appears
    // big-endian as 0000044d, and the parity carries index 2 with the data count still 2.
    const std::vector<Bytes> pieces = test::piecesOf(test::frameBytes(1101), 0x01020304);
    const char* expected[] = {"030102030400000002080000044d", "030102030400010002080000044d",
                              "030102030400020002080000044d"};
    ASSERT_EQ(pieces.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(toHex(ByteSpan(pieces[i]).first(kPieceHeaderSize)), expected[i]);
    EXPECT_EQ(pieces[0].size(), kMaxPiecePlaintext);
    EXPECT_EQ(pieces[1].size(), kPieceHeaderSize + 1);
    EXPECT_EQ(pieces[2].size(), kMaxPiecePlaintext);
}

// Every frame takes a number, including those that produce nothing; numbers wrap.
TEST(FramePacketizer, FrameNumbersAndTheSizeLimit) {
    FramePacketizer packetizer(0xfffffffe);
    std::vector<std::uint32_t> numbers;
    std::size_t lastIndex = 0;
    auto sink = [&](ByteSpan header, ByteSpan) {
        const auto h = readPieceHeader(header);
        if (h->index == 0)
            numbers.push_back(h->frameNumber);
        lastIndex = h->index;
    };
    const Bytes largest(kMaxDataPieces * kPieceDataSize, 0x5a);
    const Bytes tooLarge(kMaxDataPieces * kPieceDataSize + 1, 0x5a);

    // 32767 data pieces form 4096 groups, the last with seven members, so 36863 pieces go out and
    // the highest index is 36862.
    EXPECT_EQ(packetizer.packetize(largest, sink), kMaxDataPieces + parityGroups(kMaxDataPieces));
    EXPECT_EQ(lastIndex, 36862u);  // the last group's parity
    EXPECT_EQ(packetizer.packetize(tooLarge, sink), 0u);
    EXPECT_EQ(packetizer.packetize({}, sink), 0u);
    EXPECT_EQ(packetizer.packetize(Bytes(5), sink), 1u);
    // The too large frame used up 0xffffffff and the empty one 0, so the five-byte frame gets 1.
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0xfffffffe, 1}));
    EXPECT_EQ(packetizer.nextFrameNumber(), 2u);
}

}  // namespace
}  // namespace qv
