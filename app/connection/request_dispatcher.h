#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/control_message.h"

namespace qv {

class ControlConnection;

// Routes every message a device sends to its handler, by a table of routes
// (app/message_table.cpp): who may send each type, whether it is dropped
// while the lock screen is shown, and who handles it. A type without a route
// or without a handler (its subsystem is not there) is dropped, and no
// handler's failure ever closes a connection.
class RequestDispatcher {
public:
    using Handler = std::function<void(ControlConnection&, const ControlMessage&)>;

    enum class Audience { AnyConnection, Viewers, Subscribers };
    enum class WhileLocked { Handled, Dropped };

    struct Route {
        std::uint8_t type = 0;
        Audience audience = Audience::AnyConnection;
        WhileLocked whileLocked = WhileLocked::Handled;
        Handler handler;  // empty: accepted, and nothing happens
    };

    // What the dispatcher asks of the rest of the host.
    struct HostState {
        std::function<bool()> locked;                                    // lock screen shown
        std::function<bool(const ControlConnection&)> isViewer;          // receives the picture
        std::function<bool(const ControlConnection&)> isAppsSubscriber;  // gets app lists
    };

    RequestDispatcher(std::vector<Route> table, HostState state);

    void dispatch(ControlConnection& connection, const ControlMessage& message);

    // The route of this type; nothing for types that are never accepted.
    const Route* routeOf(std::uint8_t type) const;

private:
    bool mayHandle(const Route& route, const ControlConnection& connection) const;

    HostState state_;
    // Indexed by type, as long as the table's highest type needs.
    std::vector<std::optional<Route>> routes_;
};

}  // namespace qv
