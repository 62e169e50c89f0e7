#include "app/native/machine_binding.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "app/native/json_buffer.h"

namespace qv {

QCoro::Task<std::optional<Json>> MachineBinding::machineStats() {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_machine_stats);
    if (!fn)
        co_return std::nullopt;
    Bytes buffer = allocateZeroed(kStatsCapacity);
    QFuture<std::optional<Json>> call =
        QtConcurrent::run([fn, buffer = std::move(buffer)]() mutable -> std::optional<Json> {
            const std::int32_t n = fn(reinterpret_cast<char*>(buffer.data()), kStatsCapacity);
            if (n <= 0 || n >= kStatsCapacity)
                return std::nullopt;
            return parseJsonObject(written(buffer, n));
        });
    std::optional<Json> stats = co_await call;
    co_return stats;
}

bool MachineBinding::sessionLocked() {
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_session_locked);
    if (!fn)
        return false;
    if (!lockAge_.isValid()) {
        lockAge_.start();
        locked_->store(fn() == 1);
    } else if (lockAge_.hasExpired(kLockMaxAgeMs) && !reading_->exchange(true)) {
        lockAge_.start();
        lockReader_.start([fn, locked = locked_, reading = reading_] {
            locked->store(fn() == 1);
            reading->store(false);
        });
    }
    return locked_->load();
}

int MachineBinding::unlock(std::u16string_view password) {
    if (password.empty())
        return 0;
    const auto fn = QVHC_EXPORT_OF(library_, qvhc_unlock);
    if (!fn)
        return 0;
    std::u16string copy(password);
    // Wiped however the call ends.
    struct Wipe {
        std::u16string& text;
        ~Wipe() { std::fill(text.begin(), text.end(), u'\0'); }
    } wipe{copy};
    return fn(reinterpret_cast<const std::uint16_t*>(copy.data()), std::int32_t(copy.size()));
}

void MachineBinding::wake() {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_wake))
        fn();
}

void MachineBinding::keepAwake(bool on) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_keep_awake))
        fn(on ? 1 : 0);
}

}  // namespace qv
