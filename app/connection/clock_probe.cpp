#include "app/connection/clock_probe.h"

#include <chrono>

#include "app/connection/control_connection.h"
#include "protocol/byte_order.h"
#include "protocol/message_type.h"

namespace qv {

ClockProbe::ClockProbe(WallClockMicros now) : now_(std::move(now)) {
    if (!now_) {
        now_ = [] {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

void ClockProbe::handle(ControlConnection& connection, const ControlMessage& message) {
    if (message.payload.size() < 8)
        return;
    Bytes reply;
    reply.reserve(16);
    appendLittleEndian64(reply, readLittleEndian64(message.payload.data()));
    appendLittleEndian64(reply, now_());
    connection.send(msg::kClockReply, reply);
}

}  // namespace qv
