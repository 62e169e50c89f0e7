/*
 * Splits a frame into fixed-size pieces and passes each to the sink behind its own header, closing
 * each group of two or more with an XOR parity piece. The header bytes and the parity buffer are
 * reused from piece to piece, so the sink has to be done with both views before it returns.
 */
#include "protocol/frame_packetizer.h"

#include <algorithm>

namespace qv {

using namespace media;

std::size_t FramePacketizer::packetize(ByteSpan frame, const PieceSink& sink) {
    const std::uint32_t number = frameNumber_++;
    const std::size_t count =
        frame.size() / kPieceDataSize + (frame.size() % kPieceDataSize != 0 ? 1 : 0);
    if (count == 0 || count > kMaxDataPieces)
        return 0;

    // The count covers data pieces only; emit() fills in the index each time.
    PieceHeader header{number, 0, static_cast<std::uint16_t>(count),
                       static_cast<std::uint32_t>(frame.size())};
    std::array<std::uint8_t, kPieceHeaderSize> headerBytes;
    auto emit = [&](std::size_t index, ByteSpan data) {
        header.index = static_cast<std::uint16_t>(index);
        writePieceHeader(header, headerBytes);
        sink(headerBytes, data);
    };

    std::size_t produced = 0;
    for (std::size_t first = 0; first < count; first += kParityGroupSize) {
        const std::size_t end = std::min(first + kParityGroupSize, count);
        const bool withParity = end - first >= 2;
        // A short last piece is XORed as if padded with zeros, since the parity always has full
        // piece length.
        parity_.fill(0);
        for (std::size_t i = first; i < end; ++i) {
            const std::size_t offset = i * kPieceDataSize;
            const ByteSpan piece =
                frame.subspan(offset, std::min(kPieceDataSize, frame.size() - offset));
            if (withParity)
                for (std::size_t k = 0; k < piece.size(); ++k)
                    parity_[k] ^= piece[k];
            emit(i, piece);
            ++produced;
        }
        if (withParity) {
            // Parity indices follow the data indices: 20 pieces form groups starting at 0, 8 and
            // 16, whose parities are 20, 21 and 22.
            emit(count + first / kParityGroupSize, parity_);
            ++produced;
        }
    }
    return produced;
}

}  // namespace qv
