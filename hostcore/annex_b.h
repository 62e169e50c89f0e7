#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvhc::annexb {

// Appends one encoder packet to out as an Annex B byte stream: packets that
// already start with a start code are copied; otherwise the packet is read as
// 4-byte big-endian lengths each followed by a NAL unit.
void appendPacket(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// The parameter-set NAL units (H.264 SPS/PPS, HEVC VPS/SPS/PPS) in stream,
// each with its start code, in order. Empty when there are none.
std::vector<uint8_t> parameterSets(const std::vector<uint8_t>& stream, bool hevc);

// Makes sure a keyframe carries parameter sets: remembers the ones in out in
// cache and, when a keyframe has none, puts the cached ones (or, with an
// empty cache, the encoder's global header when it is in Annex B form) in
// front of it.
void completeKeyframe(std::vector<uint8_t>& out, bool isKeyframe, bool hevc,
                      std::vector<uint8_t>& cache, const uint8_t* globalHeader,
                      size_t globalHeaderSize);

// True when data begins with 00 00 01 or 00 00 00 01.
bool startsWithStartCode(const uint8_t* data, size_t size);

}  // namespace qvhc::annexb
