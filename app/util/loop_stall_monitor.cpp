#include "app/util/loop_stall_monitor.h"

#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace qv {

namespace {

using Steady = std::chrono::steady_clock;

qint64 microsSince(Steady::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start).count();
}

}  // namespace

// Shared with the marks in flight, which may run after the monitor is gone.
struct LoopStallMonitor::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
    bool markRan = false;
    qint64 longestUs = 0;
    qint64 secondLongestUs = 0;  // the longest of the current period
};

LoopStallMonitor::LoopStallMonitor(QObject* context, QString file, std::chrono::milliseconds period)
    : context_(context),
      file_(std::move(file)),
      period_(period),
      shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([this] { watch(); });
}

LoopStallMonitor::~LoopStallMonitor() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
    }
    shared_->changed.notify_all();
    thread_.join();
}

qint64 LoopStallMonitor::longestUs() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->longestUs;
}

void LoopStallMonitor::watch() {
    const std::shared_ptr<Shared> shared = shared_;
    auto secondStart = Steady::now();
    std::unique_lock lock(shared->mutex);
    while (!shared->quit) {
        shared->markRan = false;
        const auto posted = Steady::now();
        QMetaObject::invokeMethod(
            context_,
            [shared, posted] {
                const qint64 delay = microsSince(posted);
                {
                    std::lock_guard markLock(shared->mutex);
                    shared->longestUs = std::max(shared->longestUs, delay);
                    shared->secondLongestUs = std::max(shared->secondLongestUs, delay);
                    shared->markRan = true;
                }
                shared->changed.notify_all();
            },
            Qt::QueuedConnection);
        shared->changed.wait(lock, [&] { return shared->markRan || shared->quit; });
        if (Steady::now() - secondStart >= period_) {
            const qint64 longest = std::exchange(shared->secondLongestUs, 0);
            secondStart = Steady::now();
            lock.unlock();
            QFile out(file_);
            if (out.open(QIODevice::Append | QIODevice::Text))
                out.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                          QByteArray::number(longest) + '\n');
            lock.lock();
        }
        shared->changed.wait_for(lock, kInterval, [&] { return shared->quit; });
    }
}

}  // namespace qv
