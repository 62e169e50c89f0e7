// The device-side depacketizer. On any piece sequence it never hands out more
// frame bytes than the pieces carried, hands out frames of the length their
// pieces announce, and holds no more frames than its horizon allows. On the
// pieces of real frames, dropped, repeated and reordered at the fuzzer's
// choice, it hands out exactly the frames that parity can make whole, each
// once and byte for byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "fuzz_check.h"
#include "protocol/frame_assembler.h"
#include "protocol/frame_packetizer.h"

using namespace qv;
using namespace qv::media;

namespace {

struct Delivery {
    std::uint64_t pieceBytes = 0;
    std::uint64_t frameBytes = 0;
};

// Adds one piece and checks what every answer must satisfy.
std::optional<AssembledFrame> feed(FrameAssembler& assembler, std::uint32_t horizon, ByteSpan piece,
                                   Delivery& delivery) {
    const std::uint64_t framesBefore = assembler.stats().frames;
    std::optional<AssembledFrame> frame = assembler.add(piece);
    if (piece.size() > kPieceHeaderSize)
        delivery.pieceBytes += piece.size() - kPieceHeaderSize;
    QV_FUZZ_CHECK(assembler.held() <= std::size_t{horizon} + 1);
    QV_FUZZ_CHECK(assembler.stats().frames == framesBefore + (frame ? 1 : 0));
    if (frame) {
        const std::optional<PieceHeader> header = readPieceHeader(piece);
        QV_FUZZ_CHECK(header && frame->number == header->frameNumber);
        QV_FUZZ_CHECK(frame->data.size() == header->totalLength);
        delivery.frameBytes += frame->data.size();
        // Rebuilt pieces come from parity pieces at least as long as them.
        QV_FUZZ_CHECK(delivery.frameBytes <= delivery.pieceBytes);
    }
    return frame;
}

void anyPieces(FuzzedDataProvider& fuzz) {
    constexpr std::uint32_t kHorizons[] = {0, 1, 3, FrameAssembler::kDefaultHorizon};
    const std::uint32_t horizon = fuzz.PickValueInArray(kHorizons);
    FrameAssembler assembler(horizon);
    Delivery delivery;
    while (fuzz.remaining_bytes() > 0) {
        const std::size_t size =
            fuzz.ConsumeIntegralInRange<std::size_t>(0, kMaxPiecePlaintext + 8);
        const std::vector<std::uint8_t> piece = fuzz.ConsumeBytes<std::uint8_t>(size);
        feed(assembler, horizon, piece, delivery);
    }
}

void realFrames(FuzzedDataProvider& fuzz) {
    const std::uint32_t firstNumber = fuzz.ConsumeIntegral<std::uint32_t>();
    const std::size_t frameCount = fuzz.ConsumeIntegralInRange<std::size_t>(1, 4);
    FramePacketizer packetizer(firstNumber);
    std::map<std::uint32_t, Bytes> frames;
    std::vector<Bytes> pieces;
    for (std::size_t f = 0; f < frameCount; ++f) {
        const std::size_t length = fuzz.ConsumeIntegralInRange<std::size_t>(0, 12 * kPieceDataSize);
        Bytes frame = fuzz.ConsumeBytes<std::uint8_t>(length);
        for (std::size_t i = frame.size(); i < length; ++i)
            frame.push_back(std::uint8_t(i * 31 + f));
        frames[packetizer.nextFrameNumber()] = frame;
        packetizer.packetize(frame, [&](ByteSpan header, ByteSpan data) {
            pieces.push_back(concat({header, data}));
        });
    }

    // Drop, repeat, then swap pieces around as the fuzzer says.
    std::vector<Bytes> sent;
    std::set<std::pair<std::uint32_t, std::uint16_t>> arrived;
    for (Bytes& piece : pieces) {
        const std::uint8_t fate = fuzz.ConsumeIntegralInRange<std::uint8_t>(0, 7);
        if (fate == 6)
            continue;
        const PieceHeader header = *readPieceHeader(piece);
        arrived.emplace(header.frameNumber, header.index);
        sent.push_back(piece);
        if (fate == 7)
            sent.push_back(piece);
    }
    for (std::size_t i = 0; i < sent.size() && fuzz.remaining_bytes() > 0; ++i)
        std::swap(sent[i], sent[fuzz.ConsumeIntegralInRange<std::size_t>(i, sent.size() - 1)]);

    // Parity rebuilds one missing data piece per group.
    std::set<std::uint32_t> wholeable;
    for (const auto& [number, frame] : frames) {
        const std::size_t count = (frame.size() + kPieceDataSize - 1) / kPieceDataSize;
        bool whole = count > 0;
        for (std::size_t group = 0; group < parityGroups(count); ++group) {
            std::size_t missing = 0;
            for (std::size_t i = group * kParityGroupSize;
                 i < std::min(count, (group + 1) * kParityGroupSize); ++i)
                missing += !arrived.contains({number, std::uint16_t(i)});
            const bool parity = arrived.contains({number, std::uint16_t(count + group)});
            whole = whole && (missing == 0 || (missing == 1 && parity));
        }
        if (whole)
            wholeable.insert(number);
    }

    const std::uint32_t horizon = FrameAssembler::kDefaultHorizon;
    FrameAssembler assembler(horizon);
    Delivery delivery;
    std::set<std::uint32_t> handedOut;
    for (const Bytes& piece : sent) {
        const std::optional<AssembledFrame> frame = feed(assembler, horizon, piece, delivery);
        if (!frame)
            continue;
        QV_FUZZ_CHECK(handedOut.insert(frame->number).second);
        QV_FUZZ_CHECK(frames.contains(frame->number) && frame->data == frames[frame->number]);
    }
    QV_FUZZ_CHECK(handedOut == wholeable);
    QV_FUZZ_CHECK(assembler.stats().rejected == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fuzz(data, size);
    if (fuzz.ConsumeBool())
        realFrames(fuzz);
    else
        anyPieces(fuzz);
    return 0;
}
