// Length-prefixed frames fed in random chunk sizes: the reader yields exactly
// the frames a straight walk over the whole stream finds, each as soon as its
// last byte is in and not before, and refuses an oversized frame as soon as
// its header is in. Frames stay intact after the chunks they came from went.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "fuzz_check.h"
#include "protocol/byte_order.h"
#include "protocol/frame_reader.h"
#include "protocol/protocol_error.h"

using namespace qv;

namespace {

constexpr std::uint32_t kLimits[] = {0, 3, 16, 300, kHandshakeFrameMax, kEstablishedFrameMax};

// What the stream holds, frame by frame: where each frame ends, or where the
// header that announces too much ends.
struct Event {
    std::size_t begin;  // payload offset
    std::size_t end;    // offset of the byte after the event
    bool tooLarge;
};

std::vector<Event> walk(ByteSpan stream, std::uint32_t maxFrame) {
    std::vector<Event> events;
    std::size_t pos = 0;
    while (stream.size() - pos >= kFrameHeaderSize) {
        const auto length = loadBigEndian<std::uint32_t>(stream.data() + pos);
        const std::size_t begin = pos + kFrameHeaderSize;
        if (length > maxFrame) {
            events.push_back({begin, begin, true});
            break;
        }
        if (stream.size() - begin < length)
            break;
        events.push_back({begin, begin + length, false});
        pos = begin + length;
    }
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const std::uint32_t maxFrame = kLimits[data[0] % std::size(kLimits)];
    std::minstd_rand chunkSizes(loadBigEndian<std::uint32_t>(data + 1));
    const ByteSpan stream(data + 5, size - 5);
    const std::vector<Event> events = walk(stream, maxFrame);

    FrameReader reader(maxFrame);
    std::vector<SharedBytes> frames;
    std::size_t appended = 0;
    std::size_t consumed = 0;
    bool refused = false;
    while (appended < stream.size() && !refused) {
        const std::size_t r = chunkSizes();
        std::size_t chunk = 1 + r % (r % 4 == 0 ? 600 : 9);
        chunk = std::min(chunk, stream.size() - appended);
        reader.append(
            SharedBytes(Bytes(stream.begin() + appended, stream.begin() + appended + chunk)));
        appended += chunk;
        QV_FUZZ_CHECK(reader.buffered() == appended - consumed);
        for (;;) {
            const bool expected = frames.size() < events.size();
            const Event* event = expected ? &events[frames.size()] : nullptr;
            try {
                const std::optional<SharedBytes> frame = reader.next();
                if (!frame) {
                    QV_FUZZ_CHECK(!event || appended < event->end);
                    break;
                }
                QV_FUZZ_CHECK(event && !event->tooLarge && appended >= event->end);
                QV_FUZZ_CHECK(frame->size() == event->end - event->begin);
                QV_FUZZ_CHECK(std::equal(frame->span().begin(), frame->span().end(),
                                         stream.begin() + event->begin));
                consumed = event->end;
                frames.push_back(*frame);
                QV_FUZZ_CHECK(reader.buffered() == appended - consumed);
            } catch (const ProtocolError&) {
                QV_FUZZ_CHECK(event && event->tooLarge && appended >= event->end);
                refused = true;
                break;
            }
        }
    }
    const bool announcesTooMuch = !events.empty() && events.back().tooLarge;
    QV_FUZZ_CHECK(refused == announcesTooMuch);
    QV_FUZZ_CHECK(frames.size() == events.size() - (refused ? 1 : 0));
    for (std::size_t i = 0; i < frames.size(); ++i)
        QV_FUZZ_CHECK(std::equal(frames[i].span().begin(), frames[i].span().end(),
                                 stream.begin() + events[i].begin));
    return 0;
}
