#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QThreadPool>
#include <atomic>
#include <memory>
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

    static constexpr int kLockMaxAgeMs = 250;

    explicit MachineBinding(HostCoreLibrary& library) : library_(library) {
        lockReader_.setMaxThreadCount(1);
    }

    QCoro::Task<std::optional<Json>> machineStats();
    // Asked on the event loop several times a second, while the library
    // asks logind over the system bus each time: the answer is the last
    // read's, and an answer older than kLockMaxAgeMs starts the next read on
    // a thread of its own. Only the very first read is waited for.
    bool sessionLocked();
    // 0 without a call for an empty text; the copy handed over is wiped.
    int unlock(std::u16string_view password);
    void wake();
    void keepAwake(bool on);

private:
    HostCoreLibrary& library_;
    QThreadPool lockReader_;
    QElapsedTimer lockAge_;  // since the last read started; invalid before the first
    // Shared with the read in flight.
    std::shared_ptr<std::atomic<bool>> locked_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> reading_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qv
