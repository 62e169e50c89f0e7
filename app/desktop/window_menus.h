#pragma once

#include <QCoroTask>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "protocol/control_message.h"
#include "protocol/json_util.h"

namespace qv {

class ControlConnection;
class HostCore;
class StreamController;

// A viewer opens the captured window's menu bar or the context menu at a
// point of its picture and picks an item: requests are read by the library
// on a worker and always answered, malformed picks are dropped. One request
// per connection is read at a time; one that comes while its connection's
// last is still being read is answered at once with the empty menu.
class WindowMenus {
public:
    WindowMenus(HostCore& core, StreamController& stream) : core_(core), stream_(stream) {}
    ~WindowMenus() { *alive_ = false; }
    WindowMenus(const WindowMenus&) = delete;
    WindowMenus& operator=(const WindowMenus&) = delete;

    void handleRequest(ControlConnection& connection, const ControlMessage& message);
    void handlePick(ControlConnection& connection, const ControlMessage& message);

private:
    // The library's arguments x, y, width, height, bar.
    struct MenuCall {
        int x = 0, y = 0, width = 0, height = 0, bar = 0;
    };
    std::optional<MenuCall> callFor(const ControlMessage& message) const;
    QCoro::Task<> reply(std::shared_ptr<ControlConnection> connection,
                        std::optional<MenuCall> call);

    HostCore& core_;
    StreamController& stream_;
    std::set<const ControlConnection*> reading_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
