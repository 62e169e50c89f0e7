#pragma once

#include <memory>
#include <vector>

#include "app/stream/viewer.h"

namespace qv {

class ControlConnection;

// The devices that watch the picture, in the order they started watching.
// The one owner of every Viewer record: a record is created when a
// connection becomes a viewer and removed only by remove(), which the stream
// controller calls when the viewer stops or its connection ends. Everyone
// else looks viewers up here and holds them no longer than a call.
class ViewerRegistry {
public:
    using Snapshot = std::vector<std::shared_ptr<Viewer>>;

    // The connection's record, created at the end of the order if it has none.
    Viewer& join(ControlConnection& connection);
    Viewer* find(const ControlConnection& connection) const;
    bool contains(const ControlConnection& connection) const { return find(connection); }
    void remove(const ControlConnection& connection);

    // A copy to iterate over while sending: a send may end a connection, and
    // its viewer then leaves the registry.
    Snapshot snapshot() const { return viewers_; }
    const Snapshot& all() const { return viewers_; }
    std::size_t size() const { return viewers_.size(); }
    bool empty() const { return viewers_.empty(); }
    Viewer* oldest() const { return viewers_.empty() ? nullptr : viewers_.front().get(); }

private:
    Snapshot viewers_;
};

}  // namespace qv
