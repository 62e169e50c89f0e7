#pragma once

#include <QCoroTask>
#include <optional>
#include <string_view>

#include "app/native/host_core_library.h"
#include "protocol/json_util.h"

namespace qv {

// Machine statistics, the lock state, unlocking, waking and keeping awake.
// Every call returns its "no result" value without a library; a missing
// export fails that one call.
class MachineBinding {
public:
    static constexpr int kStatsCapacity = 65536;

    explicit MachineBinding(HostCoreLibrary& library) : library_(library) {}

    QCoro::Task<std::optional<Json>> machineStats();
    bool sessionLocked();
    // 0 without a call for an empty text; the copy handed over is wiped.
    int unlock(std::u16string_view password);
    void wake();
    void keepAwake(bool on);

private:
    HostCoreLibrary& library_;
};

}  // namespace qv
