#include "protocol/frame_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "piece_list.h"

namespace qv {
namespace {

using namespace media;

// A piece plaintext with any header values, bypassing the packetizer.
Bytes piece(const PieceHeader& header, std::size_t dataSize, std::uint8_t fill = 0x11) {
    Bytes out(kPieceHeaderSize + dataSize, fill);
    writePieceHeader(header,
                     std::span<std::uint8_t, kPieceHeaderSize>(out.data(), kPieceHeaderSize));
    return out;
}

std::vector<AssembledFrame> feed(FrameAssembler& assembler, const std::vector<Bytes>& pieces) {
    std::vector<AssembledFrame> frames;
    for (const Bytes& p : pieces)
        if (auto frame = assembler.add(p))
            frames.push_back(std::move(*frame));
    return frames;
}

const std::size_t kSizes[] = {1,    1099, 1100, 1101,  2200,  8799,
                              8800, 8801, 9900, 10995, 17601, 70001};

// Losing the j-th data piece of every group that has a parity still gives the
// whole frame; a short last piece comes back at its own length.
TEST(FrameAssembler, RebuildsOneLostPiecePerGroup) {
    for (std::size_t size : kSizes) {
        const Bytes frame = test::frameBytes(size, static_cast<std::uint32_t>(size));
        const std::vector<Bytes> pieces = test::piecesOf(frame, 3);
        const std::size_t count = readPieceHeader(pieces[0])->count;
        for (std::size_t j = 0; j < kParityGroupSize; ++j) {
            SCOPED_TRACE(testing::Message() << size << " bytes, piece " << j << " of each group");
            std::vector<Bytes> delivered;
            std::uint64_t dropped = 0;
            for (const Bytes& p : pieces) {
                const std::size_t index = readPieceHeader(p)->index;
                const std::size_t groupStart = index - index % kParityGroupSize;
                const bool groupHasParity = std::min(count, groupStart + 8) - groupStart >= 2;
                if (index < count && index % kParityGroupSize == j && groupHasParity) {
                    ++dropped;
                    continue;
                }
                delivered.push_back(p);
            }
            FrameAssembler assembler;
            const auto frames = feed(assembler, delivered);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].number, 3u);
            EXPECT_EQ(frames[0].data, frame);
            EXPECT_EQ(assembler.stats().recovered, dropped);
            EXPECT_EQ(assembler.stats().lost, dropped);
            EXPECT_EQ(assembler.stats().rejected, 0u);
        }
    }
}

// Parity that arrives before the rest of its group, and duplicates of every
// piece from two interleaved frames: each frame comes out once, intact.
TEST(FrameAssembler, AnyOrderAndDuplicates) {
    const Bytes first = test::frameBytes(9900, 1), second = test::frameBytes(10995, 2);
    std::vector<Bytes> pieces = test::piecesOf(first, 0xffffffff);
    const std::vector<Bytes> more = test::piecesOf(second, 0);
    pieces.insert(pieces.end(), more.begin(), more.end());
    pieces.insert(pieces.end(), pieces.begin(), pieces.end());
    std::shuffle(pieces.begin(), pieces.end(), std::mt19937(7));

    FrameAssembler assembler;
    std::map<std::uint32_t, std::vector<Bytes>> out;
    for (const AssembledFrame& f : feed(assembler, pieces))
        out[f.number].push_back(f.data);
    EXPECT_EQ(out[0xffffffff], std::vector<Bytes>{first});
    EXPECT_EQ(out[0], std::vector<Bytes>{second});
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(assembler.stats().frames, 2u);

    // Reversed with piece 3 lost: the parity of group 0 comes before its data.
    std::vector<Bytes> reversed = test::piecesOf(first, 9);
    reversed.erase(reversed.begin() + 3);
    std::reverse(reversed.begin(), reversed.end());
    FrameAssembler again;
    const auto frames = feed(again, reversed);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, first);
    EXPECT_EQ(again.stats().recovered, 1u);
}

TEST(FrameAssembler, GivesUpWhenAGroupLacksTwoPieces) {
    const Bytes frame = test::frameBytes(9900);
    const std::vector<Bytes> pieces = test::piecesOf(frame, 10);  // 0..7, parity 9, lone 8
    struct Case {
        const char* name;
        std::vector<std::size_t> lost;  // positions in sending order
        std::uint64_t lostPieces;
    } cases[] = {
        {"two of a group", {2, 5}, 2},
        {"one of a group and its parity", {0, 8}, 1},
        {"the lone piece without parity", {9}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> delivered;
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (std::find(c.lost.begin(), c.lost.end(), i) == c.lost.end())
                delivered.push_back(pieces[i]);
        FrameAssembler assembler(2);
        EXPECT_TRUE(feed(assembler, delivered).empty());
        EXPECT_EQ(assembler.stats().dropped, 0u) << "given up too early";

        // Frames 11 and 12 keep frame 10 within reach; 13 puts it beyond.
        for (std::uint32_t next = 11; next <= 13; ++next)
            EXPECT_EQ(feed(assembler, test::piecesOf(Bytes(10, 1), next)).size(), 1u);
        EXPECT_EQ(assembler.stats().dropped, 1u);
        EXPECT_EQ(assembler.stats().lost, c.lostPieces);
        EXPECT_EQ(assembler.stats().recovered, 0u);
        EXPECT_EQ(assembler.stats().frames, 3u);
        // The missing pieces turning up now are too late to bring it back.
        EXPECT_TRUE(feed(assembler, pieces).empty());
    }
}

// Only frames within the horizon behind the newest are held, across the wrap
// of the frame numbers; pieces of frames beyond it are ignored.
TEST(FrameAssembler, ForgetsOldFramesAcrossTheWrap) {
    FrameAssembler assembler(4);
    std::map<std::uint32_t, std::vector<Bytes>> pieces;
    for (std::uint32_t n = 0xfffffffe; n != 5; ++n) {
        pieces[n] = test::piecesOf(test::frameBytes(1500, n), n);
        EXPECT_FALSE(assembler.add(pieces[n][0]));  // the first of two pieces
        EXPECT_LE(assembler.held(), 5u);
    }
    EXPECT_EQ(assembler.held(), 5u);  // frames 0..4
    EXPECT_EQ(assembler.stats().dropped, 2u);
    EXPECT_EQ(assembler.stats().lost, 2u);

    EXPECT_FALSE(assembler.add(pieces[0xffffffff][1]));
    EXPECT_EQ(assembler.held(), 5u);
    const auto frame = assembler.add(pieces[0][1]);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data, test::frameBytes(1500, 0));
    EXPECT_FALSE(assembler.add(pieces[0][2])) << "the late parity must not give it again";
    EXPECT_EQ(assembler.stats().rejected, 0u);
}

// Each bad piece is refused without touching frame 9, which is under way with
// count 3 and length 2500 and still completes afterwards.
TEST(FrameAssembler, RejectsMalformedPieces) {
    const Bytes frame = test::frameBytes(2500);
    const std::vector<Bytes> pieces = test::piecesOf(frame, 9);  // 0, 1, 2 (300 bytes), parity 3
    auto withByte = [](Bytes p, std::size_t at, std::uint8_t value) {
        p[at] = value;
        return p;
    };
    struct Case {
        const char* name;
        Bytes plaintext;
    } cases[] = {
        {"shorter than a header", Bytes(pieces[1].begin(), pieces[1].begin() + 13)},
        {"not a frame piece", withByte(pieces[1], 0, kKeepalive)},
        {"other group size", withByte(pieces[1], 9, 4)},
        {"count 0", piece({9, 0, 0, 0}, 0)},
        {"count 0 far ahead", piece({1009, 0, 0, 1}, 1)},
        {"count above the limit", piece({9, 0, 32768, 36043701}, 1100)},
        {"index past the parity", piece({9, 4, 3, 2500}, 1100)},
        {"index 65535", piece({9, 65535, 3, 2500}, 1100)},
        {"length beyond the pieces", piece({9, 0, 3, 3301}, 1100)},
        {"length that needs fewer pieces", piece({9, 0, 3, 2200}, 1100)},
        {"short middle piece", piece({9, 1, 3, 2500}, 1099)},
        {"last piece too long", piece({9, 2, 3, 2500}, 301)},
        {"short parity", piece({9, 3, 3, 2500}, 1099)},
        {"count disagrees", piece({9, 1, 4, 3500}, 1100)},
        {"length disagrees", piece({9, 1, 3, 2600}, 1100)},
    };
    FrameAssembler assembler;
    ASSERT_FALSE(assembler.add(pieces[0]));
    std::uint64_t rejected = 0;
    for (const Case& c : cases) {
        EXPECT_FALSE(assembler.add(c.plaintext)) << c.name;
        EXPECT_EQ(assembler.stats().rejected, ++rejected) << c.name;
    }
    EXPECT_EQ(assembler.held(), 1u);
    const auto frames = feed(assembler, {pieces[1], pieces[2]});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data, frame);
}

// Random headers and lengths near the valid ones: nothing may read or write
// out of bounds (run under the sanitizer build), memory stays within the
// horizon, and whatever comes out has the length its pieces announced.
TEST(FrameAssembler, RandomPiecesStayInBounds) {
    std::mt19937 random(11);
    auto pick = [&](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
    FrameAssembler assembler(8);
    for (int i = 0; i < 20000; ++i) {
        const auto count = static_cast<std::uint16_t>(pick(12));
        const std::int64_t total = std::max<std::int64_t>(0, count * 1100 - pick(1200));
        const auto index = static_cast<std::uint16_t>(pick(count + 4));
        const std::uint32_t number = pick(40);
        std::int64_t size = index + 1 == count ? total - (count - 1) * 1100 : 1100;
        if (pick(4) == 0 || size < 0 || size > 1200)
            size = pick(1200);
        const Bytes p = piece({number, index, count, static_cast<std::uint32_t>(total)},
                              static_cast<std::size_t>(size), static_cast<std::uint8_t>(i));
        if (auto frame = assembler.add(p)) {
            EXPECT_EQ(frame->data.size(), readPieceHeader(p)->totalLength);
        }
        EXPECT_LE(assembler.held(), 9u);
    }
    EXPECT_GT(assembler.stats().frames, 0u);
    EXPECT_GT(assembler.stats().rejected, 0u);
}

}  // namespace
}  // namespace qv
