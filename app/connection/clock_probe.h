#pragma once

#include <cstdint>
#include <functional>

#include "protocol/control_message.h"

namespace qv {

class ControlConnection;

// Answers a device's clock probe with its own eight bytes followed by the
// host's wall clock in microseconds, so the device can measure round trip
// and clock offset.
class ClockProbe {
public:
    using WallClockMicros = std::function<std::int64_t()>;

    explicit ClockProbe(WallClockMicros now = {});

    void handle(ControlConnection& connection, const ControlMessage& message);

private:
    WallClockMicros now_;
};

}  // namespace qv
