/*
 * Tests the length-prefixed framing of the byte stream and the JSON carried in handshake frames.
 * Chunks go into a FrameReader with append, and next is called until it has no complete frame
 * left; the reader keeps partial headers and payloads between calls. The later tests cover the
 * handshake codec, which turns JSON into such frames and refuses malformed payloads, and the JSON
 * helpers for nesting depth and UTF-16 length.
 */
#include "protocol/frame_reader.h"

#include <gtest/gtest.h>

#include "protocol/frame_codec.h"
#include "protocol/handshake_codec.h"
#include "protocol/json_util.h"
#include "protocol/protocol_error.h"

namespace qv {
namespace {

// Gives the four-byte length prefix without a payload, so a test can announce a size it never
// sends.
Bytes header(std::uint32_t length) {
    Bytes out;
    appendFrameHeader(out, length);
    return out;
}

// Successive bytes differ by 7 modulo 256, and the seed shifts the pattern, so misplaced or
// swapped payload bytes show up in a comparison.
Bytes payloadOf(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(seed + i * 7);
    return out;
}

// Copies the payloads out, so the result does not depend on the reader's chunks. An empty frame
// does not end the loop, since next then returns a present but empty view.
std::vector<Bytes> drain(FrameReader& reader) {
    std::vector<Bytes> frames;
    while (auto frame = reader.next())
        frames.emplace_back(frame->span().begin(), frame->span().end());
    return frames;
}

// An oversized length has to be refused from the header alone; waiting for the payload would let a
// peer make the reader buffer far more than the limit. The limit itself is allowed: 8192 passes
// and 8193 throws.
TEST(FrameReader, LimitIsCheckedAsSoonAsTheHeaderIsBuffered) {
    struct Case {
        std::uint32_t max;
        std::uint32_t announced;
        bool tooLarge;
    };
    const Case cases[] = {
        {kHandshakeFrameMax, 8192, false},       {kHandshakeFrameMax, 8193, true},
        {kEstablishedFrameMax, 1u << 20, false}, {kEstablishedFrameMax, 33554432, false},
        {kEstablishedFrameMax, 33554433, true},  {kEstablishedFrameMax, 0xFFFFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        FrameReader reader(c.max);
        Bytes h = header(c.announced);
        // The header alone, split in two, with no payload byte yet.
        reader.append(SharedBytes(Bytes(h.begin(), h.begin() + 2)));
        // Two of the four length bytes are not enough to judge the size, so this is neither a
        // frame nor an error.
        EXPECT_FALSE(reader.next());
        reader.append(SharedBytes(Bytes(h.begin() + 2, h.end())));
        if (c.tooLarge) {
            try {
                reader.next();
                // FAIL records the failure and returns without throwing, so the handler below
                // cannot swallow it.
                FAIL() << "accepted an oversized header";
            } catch (const ProtocolError& e) {
                EXPECT_STREQ(e.what(), "frame too large");
            }
        } else {
            // An allowed length just waits for its payload.
            EXPECT_FALSE(reader.next());
        }
    }
}

TEST(FrameReader, RaisedMaximumAcceptsOneMebibyteMessage) {
    FrameReader reader;
    // The limit is changed on an existing reader before the bytes go in, so the header is judged
    // by the new value.
    reader.setMaxFrame(kEstablishedFrameMax);
    Bytes payload = payloadOf(1u << 20, 3);
    reader.append(SharedBytes(encodeFrame(payload)));
    auto frame = reader.next();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame->data()));
}

TEST(FrameReader, ChunkingDoesNotChangeThePayloads) {
    std::vector<Bytes> payloads = {payloadOf(0, 0), payloadOf(1, 1),    payloadOf(300, 2),
                                   payloadOf(4, 3), payloadOf(8192, 4), payloadOf(17, 5)};
    Bytes stream;
    for (const Bytes& p : payloads) {
        Bytes f = encodeFrame(p);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // One-byte chunks split every header and payload, 3 and 5 move the cuts to varying places,
    // 1500 spreads the 8192-byte payload over several chunks, and the full size delivers all six
    // frames in one append.
    for (std::size_t chunkSize :
         {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{1500}, stream.size()}) {
        SCOPED_TRACE(chunkSize);
        FrameReader reader;
        std::vector<Bytes> got;
        for (std::size_t off = 0; off < stream.size(); off += chunkSize) {
            const std::size_t n = std::min(chunkSize, stream.size() - off);
            reader.append(SharedBytes(Bytes(stream.begin() + off, stream.begin() + off + n)));
            for (Bytes& f : drain(reader))
                got.push_back(std::move(f));
        }
        EXPECT_EQ(got, payloads);
        // Nothing may stay behind once the last frame is out, not even the bytes of a consumed
        // header.
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

// A frame that lies whole within one chunk must share its storage instead of being copied, which
// the equal owners and addresses show.
TEST(FrameReader, FramesInsideOneChunkAreViewsOfThatChunk) {
    Bytes stream = encodeFrame(payloadOf(10, 1));
    Bytes second = encodeFrame(payloadOf(20, 2));
    stream.insert(stream.end(), second.begin(), second.end());
    SharedBytes chunk(stream);
    FrameReader reader;
    reader.append(chunk);
    auto a = reader.next();
    auto b = reader.next();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->owner(), chunk.owner());
    EXPECT_EQ(b->owner(), chunk.owner());
    EXPECT_EQ(a->data(), chunk.data() + 4);
    // The first frame takes 4 + 10 = 14 bytes, and the second header 4 more, so the second payload
    // starts at 18.
    EXPECT_EQ(b->data(), chunk.data() + 18);
}

// A present but empty frame differs from no frame: treating the two alike would stall a loop such
// as drain on an empty message.
TEST(FrameReader, ZeroLengthFrameIsDelivered) {
    FrameReader reader;
    reader.append(SharedBytes(header(0)));
    auto frame = reader.next();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->empty());
}

TEST(HandshakeCodec, PairDeniedIsNineteenBytesOfCompactJson) {
    Bytes frame = encodeHandshakeFrame(Json{{"t", "pair-denied"}});
    const std::string text = R"({"t":"pair-denied"})";
    Bytes expected = {0x00, 0x00, 0x00, 0x13};
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(frame, expected);
}

TEST(HandshakeCodec, AcceptsOnlyStrictUtf8JsonObjects) {
    const std::pair<std::string, bool> cases[] = {
        {R"({"id":"a","v":3})", true},
        {"{\"n\":\"\xC3\xA9\"}", true},
        {"", false},
        {"[1,2]", false},
        {"\"text\"", false},
        {"{\"n\":\"\xC3\"}", false},          // truncated sequence
        {"{\"n\":\"\xC0\xAF\"}", false},      // overlong
        {"{\"n\":\"\xED\xA0\x80\"}", false},  // surrogate
        {"{\"a\":1", false},
        {R"({"id":"a","id":"b","v":3})", false},  // a repeated member
        {R"({"a":{"x":1,"x":2}})", false},        // also inside
        {R"({"a":{"x":1},"b":{"x":2}})", true},   // the same name in two objects
        {R"({"a":[{"x":1},{"x":1}]})", true},
    };
    // The refused texts must raise ProtocolError and not some other exception, so a caller can
    // handle bad input in one place.
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        if (ok) {
            EXPECT_NO_THROW(decodeHandshakePayload(asBytes(text)));
        } else {
            EXPECT_THROW(decodeHandshakePayload(asBytes(text)), ProtocolError);
        }
    }
}

// Nesting: open and close `depth` levels of objects or arrays around a value.
std::string nested(std::size_t depth, bool objects) {
    // nested(2, true) gives {"a":{"a":1}}; the innermost value is a number and adds no level.
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += objects ? R"({"a":)" : "[";
    text += "1";
    for (std::size_t i = 0; i < depth; ++i)
        text += objects ? "}" : "]";
    return text;
}

TEST(JsonUtil, NestingDeeperThanTheLimitIsRefusedWithoutRecursion) {
    for (const bool objects : {true, false}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        // The limit is inclusive: exactly kJsonMaxDepth levels parse, one more does not.
        EXPECT_TRUE(parseJson(asBytes(nested(kJsonMaxDepth, objects))));
        EXPECT_FALSE(parseJson(asBytes(nested(kJsonMaxDepth + 1, objects))));
        // 100,000 levels (600 KB) once ended the host on a copy of the document.
        EXPECT_FALSE(parseJson(asBytes(nested(100'000, objects))));
    }
    // Depth counts open containers, not how many there are side by side.
    std::string wide = "[";
    // With the outer array the depth reaches 11, though 10,000 inner objects are opened in total.
    // A parser that forgot to count down on closing would refuse this text.
    for (int i = 0; i < 1000; ++i)
        wide += nested(10, true) + ",";
    wide += "1]";
    EXPECT_TRUE(parseJson(asBytes(wide)));
}

TEST(JsonUtil, Utf16LengthCountsSurrogatePairsAsTwo) {
    // Lengths are in UTF-16 units, not bytes: the two-byte sequence is one unit, and the four-byte
    // one lies above U+FFFF and needs two.
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);
    EXPECT_EQ(utf16Length("\xF0\x9F\x98\x80"), 2u);
}

}  // namespace
}  // namespace qv
