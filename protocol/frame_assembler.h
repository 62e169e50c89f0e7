#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/media_datagram.h"

namespace qv {

struct AssembledFrame {
    std::uint32_t number = 0;
    Bytes data;
};

struct FrameAssemblerStats {
    std::uint64_t frames = 0;     // complete frames handed out
    std::uint64_t dropped = 0;    // frames given up incomplete
    std::uint64_t lost = 0;       // data pieces that never arrived, recovered or not
    std::uint64_t recovered = 0;  // data pieces rebuilt from their group's parity
    std::uint64_t rejected = 0;   // malformed pieces
};

// Rebuilds frames from opened frame-piece plaintexts on the receiving end.
// Pieces may come in any order, twice, or from several frames at once; one
// missing data piece per group is rebuilt from the group's parity. A frame
// that is still incomplete once it is more than `horizon` frame numbers behind
// the newest one seen is given up, so memory stays bounded whatever is lost.
class FrameAssembler {
public:
    static constexpr std::uint32_t kDefaultHorizon = 16;

    // Throws std::invalid_argument("bad horizon") above 2^30: frame numbers
    // wrap, so "behind" only has a meaning for distances well below 2^31.
    explicit FrameAssembler(std::uint32_t horizon = kDefaultHorizon);

    // Takes one piece and returns the frame it completes, if any. Each frame is
    // returned once; later copies of its pieces are ignored. Malformed pieces
    // are counted as rejected and change nothing else.
    std::optional<AssembledFrame> add(ByteSpan plaintext);

    const FrameAssemblerStats& stats() const { return stats_; }
    // Frames held: incomplete ones and completed ones remembered so that
    // their late pieces are not taken for a new frame.
    std::size_t held() const { return frames_.size(); }

private:
    struct Frame {
        std::uint32_t number = 0;
        std::size_t count = 0;
        std::uint32_t totalLength = 0;
        bool done = false;
        Bytes data;                        // count pieces of 1100 bytes, the last one zero-padded
        Bytes parity;                      // one 1100-byte slot per group, once a parity arrives
        std::vector<std::uint8_t> have;    // per piece index, data and parity
        std::vector<std::uint8_t> filled;  // data pieces held per group
        std::size_t groupsDone = 0;
    };

    Frame* find(std::uint32_t number);
    Frame& start(const media::PieceHeader& header);
    void forgetOld();
    void settle(Frame& frame, std::size_t group);
    std::size_t groupSize(const Frame& frame, std::size_t group) const;

    std::uint32_t horizon_;
    std::optional<std::uint32_t> newest_;
    std::vector<Frame> frames_;
    FrameAssemblerStats stats_;
};

}  // namespace qv
