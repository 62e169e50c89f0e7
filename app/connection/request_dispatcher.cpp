#include "app/connection/request_dispatcher.h"

#include <QLoggingCategory>
#include <algorithm>

#include "app/connection/control_connection.h"

namespace qv {

Q_LOGGING_CATEGORY(lcDispatch, "qv.dispatch")

RequestDispatcher::RequestDispatcher(std::vector<Route> table, HostState state)
    : state_(std::move(state)) {
    std::uint8_t highest = 0;
    for (const Route& route : table)
        highest = std::max(highest, route.type);
    routes_.resize(std::size_t(highest) + 1);
    for (Route& route : table)
        routes_[route.type] = std::move(route);
}

const RequestDispatcher::Route* RequestDispatcher::routeOf(std::uint8_t type) const {
    if (type >= routes_.size() || !routes_[type])
        return nullptr;
    return &*routes_[type];
}

bool RequestDispatcher::mayHandle(const Route& route, const ControlConnection& connection) const {
    if (route.whileLocked == WhileLocked::Dropped && state_.locked && state_.locked())
        return false;
    switch (route.audience) {
        case Audience::AnyConnection:
            return true;
        case Audience::Viewers:
            return state_.isViewer && state_.isViewer(connection);
        case Audience::Subscribers:
            return state_.isAppsSubscriber && state_.isAppsSubscriber(connection);
    }
    return false;
}

void RequestDispatcher::dispatch(ControlConnection& connection, const ControlMessage& message) {
    const Route* route = routeOf(message.type);
    if (!route || !route->handler || !mayHandle(*route, connection))
        return;
    try {
        route->handler(connection, message);
    } catch (const std::exception& e) {
        qCWarning(lcDispatch) << "handling message type" << message.type << "failed:" << e.what();
    }
}

}  // namespace qv
