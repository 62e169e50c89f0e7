#include <chrono>
#include <cstdint>
#include <iostream>

#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/session.h"
#include "protocol/byte_order.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

namespace {

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Clock probes: the round trip, and how far the host's clock is ahead of ours
// (judged at the middle of the round trip, from the probe with the shortest one).
int clockCommand(const Arguments& arguments) {
    constexpr int kProbes = 5;
    Session session = openSession(arguments.at(0));
    std::int64_t bestRoundTrip = 0;
    std::int64_t bestOffset = 0;
    for (int i = 0; i < kProbes; ++i) {
        const std::int64_t sent = nowMicros();
        Bytes probe;
        appendLittleEndian64(probe, sent);
        session.connection.sendMessage(msg::kClockProbe, probe);
        const ControlMessage reply =
            awaitMessage(session.connection, msg::kClockReply, "clock probe");
        const std::int64_t received = nowMicros();
        if (reply.payload.size() != 16 || readLittleEndian64(reply.payload.data()) != sent)
            throw CommandError("The host's clock reply does not match the probe.");
        const std::int64_t hostTime = readLittleEndian64(reply.payload.data() + 8);
        const std::int64_t roundTrip = received - sent;
        const std::int64_t offset = hostTime - (sent + received) / 2;
        std::cout << "probe " << (i + 1) << ": round trip " << roundTrip << " us, host clock "
                  << (offset >= 0 ? "+" : "") << offset << " us\n";
        if (i == 0 || roundTrip < bestRoundTrip) {
            bestRoundTrip = roundTrip;
            bestOffset = offset;
        }
    }
    std::cout << "Best round trip " << bestRoundTrip << " us; the host's clock is "
              << (bestOffset >= 0 ? "+" : "") << bestOffset << " us from this device's."
              << std::endl;
    return 0;
}

}  // namespace qv::device::cli
