#include "helper_thread.h"

namespace qvhc {

HelperThread::HelperThread() : thread_([this] { loop(); }) {}

HelperThread::~HelperThread() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HelperThread::start(std::function<bool()> job) {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    busy_ = true;
    changed_.notify_all();
}

bool HelperThread::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return result_;
}

void HelperThread::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || (busy_ && job_); });
        if (quit_) {
            return;
        }
        auto job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        bool ok = false;
        try {
            ok = job();
        } catch (...) {
        }
        lock.lock();
        result_ = ok;
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace qvhc
