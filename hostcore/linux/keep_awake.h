#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "linux/dbus_connection.h"
#include "linux/unique_fd.h"

namespace qvhc {

// Keeps the PC from sleeping and its screen from blanking while devices
// watch it: a logind inhibitor for idle and sleep, and the desktop's
// screensaver inhibit where one answers. Both are released when switched off
// and, because they hang on a descriptor and a bus connection, when the
// process ends.
class KeepAwake {
public:
    KeepAwake() = default;
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    void set(bool on);
    bool holdsSleepInhibitor() const { return inhibitor_.valid(); }

private:
    void holdScreensaver();
    void releaseScreensaver();

    UniqueFd inhibitor_;
    std::unique_ptr<DBusConnection> sessionBus_;
    std::optional<std::uint32_t> cookie_;
};

}  // namespace qvhc
