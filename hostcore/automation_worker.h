#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation.h"
#include "clock.h"

namespace qvhc {

// The one thread that talks to the desktop's accessibility interface: the
// exports post tasks to it (and wait for the menu reads). While someone has
// asked for the text state within the last second, it refreshes the snapshot
// whenever 150 ms pass without a task, so an idle host costs nothing.
class AutomationWorker {
public:
    using Factory = std::function<std::unique_ptr<Automation>()>;
    static constexpr int64_t kPollUs = 150'000;
    static constexpr int64_t kInterestUs = 1'000'000;
    static constexpr int kMenuWaitMs = 5000;

    // make runs on the worker thread; clock decides whether the text state is
    // still wanted.
    AutomationWorker(Factory make, Clock& clock);
    ~AutomationWorker();
    AutomationWorker(const AutomationWorker&) = delete;
    AutomationWorker& operator=(const AutomationWorker&) = delete;

    // Waits for the worker, at most kMenuWaitMs; empty when it took longer
    // (a desktop that does not answer) or the worker is gone.
    std::string menu(int32_t x, int32_t y, int32_t width, int32_t height, bool menuBar);
    // Post and return.
    void pickMenu(int32_t menuId, std::vector<int32_t> path);
    void editText(TextEditRequest edit);
    // The latest snapshot ("null" at first); records that it is wanted.
    std::string textState();

private:
    using Task = std::function<void(Automation&)>;
    void post(Task task);
    void loop();

    Factory make_;
    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::string textState_ = "null";
    int64_t lastQueryUs_ = INT64_MIN / 2;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace qvhc
