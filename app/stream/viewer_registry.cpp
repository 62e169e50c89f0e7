/*
 * Keeps the viewer records in joining order and matches them to connections by object address,
 * scanning the list each time.
 */
#include "app/stream/viewer_registry.h"

#include <algorithm>

#include "app/connection/control_connection.h"

namespace qv {

Viewer& ViewerRegistry::join(ControlConnection& connection) {
    if (Viewer* existing = find(connection))
        return *existing;
    // The record shares ownership of the connection, so the connection must already be held by a
    // shared_ptr and lives at least until the record goes.
    viewers_.push_back(std::make_shared<Viewer>(connection.shared_from_this()));
    return *viewers_.back();
}

Viewer* ViewerRegistry::find(const ControlConnection& connection) const {
    const auto found = std::find_if(viewers_.begin(), viewers_.end(), [&](const auto& viewer) {
        return viewer->connection.get() == &connection;
    });
    return found == viewers_.end() ? nullptr : found->get();
}

void ViewerRegistry::remove(const ControlConnection& connection) {
    std::erase_if(viewers_,
                  [&](const auto& viewer) { return viewer->connection.get() == &connection; });
}

}  // namespace qv
