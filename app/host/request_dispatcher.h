#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "protocol/control_message.h"

namespace qv {

class ControlConnection;

// Routes every message a device sends to its handler. The table below names,
// for each type, who may send it; subsystems plug their handlers in by type.
// A type without a handler (its subsystem is not there) is dropped, and no
// handler's failure ever closes a connection.
class RequestDispatcher {
public:
    using Handler = std::function<void(ControlConnection&, const ControlMessage&)>;
    using WallClockMicros = std::function<std::int64_t()>;

    enum class Audience { AnyConnection, Viewers, Subscribers };

    // What the dispatcher asks of the rest of the host.
    struct HostState {
        std::function<bool()> locked;                                    // lock screen shown
        std::function<bool(const ControlConnection&)> isViewer;          // receives the picture
        std::function<bool(const ControlConnection&)> isAppsSubscriber;  // gets app lists
    };

    static constexpr std::uint8_t kHighestType = 43;

    RequestDispatcher(HostState state, WallClockMicros now = {});

    void setHandler(std::uint8_t type, Handler handler);
    void dispatch(ControlConnection& connection, const ControlMessage& message);

    // Who may send this type; nothing for types that are never accepted.
    static std::optional<Audience> audienceOf(std::uint8_t type);
    // Types dropped while the lock screen is shown: input and desktop actions.
    static bool droppedWhileLocked(std::uint8_t type);

private:
    void answerClockProbe(ControlConnection& connection, const ControlMessage& message);

    HostState state_;
    WallClockMicros now_;
    std::array<Handler, kHighestType + 1> handlers_;
};

}  // namespace qv
