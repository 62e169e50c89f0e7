#include "annex_b.h"

#include <cstdint>

namespace qvhc::annexb {

bool startsWithStartCode(const uint8_t* data, size_t size) {
    if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
        return true;
    }
    return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

void appendPacket(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    if (size >= 4 && startsWithStartCode(data, size)) {
        out.insert(out.end(), data, data + size);
        return;
    }
    static const uint8_t startCode[4] = {0, 0, 0, 1};
    // Every unit that fits is kept, however short: a one-byte end-of-stream
    // or a two-byte delimiter is still part of the stream.
    size_t pos = 0;
    while (size - pos >= 5) {
        const uint32_t length = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) |
                                (uint32_t(data[pos + 2]) << 8) | uint32_t(data[pos + 3]);
        pos += 4;
        if (length == 0 || length > size - pos) {
            break;
        }
        out.insert(out.end(), startCode, startCode + 4);
        out.insert(out.end(), data + pos, data + pos + length);
        pos += length;
    }
}

std::vector<uint8_t> parameterSets(const std::vector<uint8_t>& stream, bool hevc) {
    // A unit runs from its start code (a leading zero byte included) to the
    // beginning of the next one. Nothing is allocated unless a set is found:
    // this runs on every frame, and most frames have none.
    std::vector<uint8_t> sets;
    constexpr size_t kNone = SIZE_MAX;
    size_t codeStart = kNone;
    size_t payload = kNone;
    auto keepIfSet = [&](size_t end) {
        if (codeStart == kNone || payload >= end) {
            return;
        }
        const uint8_t header = stream[payload];
        const int type = hevc ? (header >> 1) & 0x3F : header & 0x1F;
        if (hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8)) {
            sets.insert(sets.end(), stream.begin() + ptrdiff_t(codeStart),
                        stream.begin() + ptrdiff_t(end));
        }
    };
    const size_t n = stream.size();
    for (size_t i = 0; i + 3 <= n;) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            const size_t next = (i > 0 && stream[i - 1] == 0) ? i - 1 : i;
            keepIfSet(next);
            codeStart = next;
            payload = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    keepIfSet(n);
    return sets;
}

void completeKeyframe(std::vector<uint8_t>& out, bool isKeyframe, bool hevc,
                      std::vector<uint8_t>& cache, const uint8_t* globalHeader,
                      size_t globalHeaderSize) {
    std::vector<uint8_t> sets = parameterSets(out, hevc);
    if (!sets.empty()) {
        cache = std::move(sets);
        return;
    }
    if (!isKeyframe) {
        return;
    }
    if (!cache.empty()) {
        out.insert(out.begin(), cache.begin(), cache.end());
    } else if (globalHeader && globalHeaderSize > 3 &&
               startsWithStartCode(globalHeader, globalHeaderSize)) {
        out.insert(out.begin(), globalHeader, globalHeader + globalHeaderSize);
    }
}

}  // namespace qvhc::annexb
