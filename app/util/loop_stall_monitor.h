#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <thread>

namespace qv {

// How long the event loop takes to run what is posted to it: a watcher
// thread posts a mark every kInterval and the loop stamps it when it runs,
// so a handler that blocks shows as one long delay. The longest delay of
// each second (period) is appended to a file ("UNIX_MS LONGEST_US" per line), for
// benchmarks that ask how long one device's work held up everybody else.
// Made only when asked for: it wakes a thread 200 times a second.
class LoopStallMonitor {
public:
    static constexpr std::chrono::milliseconds kInterval{5};

    // Watches the loop of the thread `context` lives on; a line per period.
    LoopStallMonitor(QObject* context, QString file,
                     std::chrono::milliseconds period = std::chrono::seconds(1));
    ~LoopStallMonitor();
    LoopStallMonitor(const LoopStallMonitor&) = delete;
    LoopStallMonitor& operator=(const LoopStallMonitor&) = delete;

    // The longest delay seen so far, in microseconds.
    qint64 longestUs() const;

private:
    struct Shared;
    void watch();

    QObject* context_;
    QString file_;
    std::chrono::milliseconds period_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace qv
