#include "protocol/frame_assembler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qv {

using namespace media;

namespace {

// The data bytes a piece with this header must carry, or nothing when the
// header's numbers contradict each other. Every number here came off the
// network, so each one is bounded before it sizes or indexes anything.
std::optional<std::size_t> expectedDataSize(const PieceHeader& header) {
    const std::size_t count = header.count;
    if (count == 0 || count > kMaxDataPieces)
        return std::nullopt;
    const std::size_t fullPieces = (count - 1) * kPieceDataSize;
    if (header.totalLength <= fullPieces || header.totalLength > count * kPieceDataSize)
        return std::nullopt;
    if (header.index >= count + parityGroups(count))
        return std::nullopt;
    if (header.index == count - 1)
        return header.totalLength - fullPieces;
    return kPieceDataSize;
}

// Serial-number order, so that the comparison survives the wrap to 0.
bool isNewer(std::uint32_t number, std::uint32_t than) {
    return static_cast<std::int32_t>(number - than) > 0;
}

}  // namespace

FrameAssembler::FrameAssembler(std::uint32_t horizon) : horizon_(horizon) {
    if (horizon > (std::uint32_t{1} << 30))
        throw std::invalid_argument("bad horizon");
}

std::optional<AssembledFrame> FrameAssembler::add(ByteSpan plaintext) {
    const std::optional<PieceHeader> header = readPieceHeader(plaintext);
    const std::optional<std::size_t> dataSize = header ? expectedDataSize(*header) : std::nullopt;
    if (!dataSize || plaintext.size() - kPieceHeaderSize != *dataSize) {
        ++stats_.rejected;
        return std::nullopt;
    }

    Frame* frame = find(header->frameNumber);
    if (frame) {
        if (frame->count != header->count || frame->totalLength != header->totalLength) {
            ++stats_.rejected;
            return std::nullopt;
        }
    } else {
        // Too late: a frame this far behind was given up or handed out already.
        if (newest_ && !isNewer(header->frameNumber, *newest_) &&
            *newest_ - header->frameNumber > horizon_)
            return std::nullopt;
        frame = &start(*header);
    }

    const std::size_t index = header->index;
    if (frame->done || frame->have[index])
        return std::nullopt;
    frame->have[index] = 1;
    const ByteSpan data = plaintext.subspan(kPieceHeaderSize);
    std::size_t group;
    if (index < frame->count) {
        group = index / kParityGroupSize;
        std::memcpy(frame->data.data() + index * kPieceDataSize, data.data(), data.size());
        ++frame->filled[group];
    } else {
        group = index - frame->count;
        // A group that is whole already has no use for its parity.
        if (frame->filled[group] == groupSize(*frame, group))
            return std::nullopt;
        if (frame->parity.empty())
            frame->parity.resize(parityGroups(frame->count) * kPieceDataSize);
        std::memcpy(frame->parity.data() + group * kPieceDataSize, data.data(), data.size());
    }
    settle(*frame, group);
    if (frame->groupsDone < parityGroups(frame->count))
        return std::nullopt;

    // The last piece may be short: what lies past the frame's length is
    // padding (or, in a rebuilt last piece, the parity's tail) and goes.
    frame->data.resize(frame->totalLength);
    AssembledFrame out{frame->number, std::move(frame->data)};
    frame->done = true;
    frame->data = Bytes();
    frame->parity = Bytes();
    frame->have = std::vector<std::uint8_t>();
    frame->filled = std::vector<std::uint8_t>();
    ++stats_.frames;
    return out;
}

FrameAssembler::Frame* FrameAssembler::find(std::uint32_t number) {
    const auto it = std::find_if(frames_.begin(), frames_.end(),
                                 [&](const Frame& f) { return f.number == number; });
    return it == frames_.end() ? nullptr : &*it;
}

FrameAssembler::Frame& FrameAssembler::start(const PieceHeader& header) {
    if (!newest_ || isNewer(header.frameNumber, *newest_)) {
        newest_ = header.frameNumber;
        forgetOld();
    }
    Frame frame;
    frame.number = header.frameNumber;
    frame.count = header.count;
    frame.totalLength = header.totalLength;
    frame.data.resize(frame.count * kPieceDataSize);
    frame.have.resize(frame.count + parityGroups(frame.count));
    frame.filled.resize(parityGroups(frame.count));
    frames_.push_back(std::move(frame));
    return frames_.back();
}

void FrameAssembler::forgetOld() {
    std::erase_if(frames_, [&](const Frame& frame) {
        if (*newest_ - frame.number <= horizon_)
            return false;
        if (!frame.done) {
            ++stats_.dropped;
            stats_.lost += static_cast<std::uint64_t>(
                std::count(frame.have.begin(), frame.have.begin() + frame.count, 0));
        }
        return true;
    });
}

std::size_t FrameAssembler::groupSize(const Frame& frame, std::size_t group) const {
    return std::min(kParityGroupSize, frame.count - group * kParityGroupSize);
}

// Called after a piece changed an incomplete group: rebuilds the group's one
// missing data piece when the parity is at hand, and counts the group once it
// is whole.
void FrameAssembler::settle(Frame& frame, std::size_t group) {
    const std::size_t first = group * kParityGroupSize;
    const std::size_t size = groupSize(frame, group);
    if (frame.filled[group] + std::size_t{1} == size && frame.have[frame.count + group]) {
        std::size_t missing = first;
        while (frame.have[missing])
            ++missing;
        std::uint8_t* rebuilt = frame.data.data() + missing * kPieceDataSize;
        std::memcpy(rebuilt, frame.parity.data() + group * kPieceDataSize, kPieceDataSize);
        for (std::size_t i = first; i < first + size; ++i) {
            if (i == missing)
                continue;
            const std::uint8_t* piece = frame.data.data() + i * kPieceDataSize;
            for (std::size_t k = 0; k < kPieceDataSize; ++k)
                rebuilt[k] ^= piece[k];
        }
        frame.have[missing] = 1;
        ++frame.filled[group];
        ++stats_.recovered;
        ++stats_.lost;
    }
    if (frame.filled[group] == size)
        ++frame.groupsDone;
}

}  // namespace qv
