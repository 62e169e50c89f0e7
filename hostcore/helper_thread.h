#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qvhc {

// One long-lived thread that runs one job at a time for its owner, who starts
// a job, does its own share of the work and then waits for the job's result.
class HelperThread {
public:
    HelperThread();
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    void start(std::function<bool()> job);
    bool wait();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<bool()> job_;
    bool busy_ = false;
    bool result_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace qvhc
