#include "automation_worker.h"

#include <chrono>
#include <future>

#include <pthread.h>

namespace qvhc {

namespace {

// Stands in when the accessibility interface cannot be reached: every
// answer is "no result", so waiting callers still return.
class NoAutomation : public Automation {
public:
    void dispatchPending() override {}
    std::string readMenu(int32_t, int32_t, int32_t, int32_t, bool) override { return "null"; }
    void pickMenu(int32_t, const std::vector<int32_t>&) override {}
    std::string textState() override { return "null"; }
    void editText(const TextEditRequest&) override {}
};

}  // namespace

AutomationWorker::AutomationWorker(Factory make, Clock& clock)
    : make_(std::move(make)), clock_(clock), thread_([this] { loop(); }) {
    // Named so that a profiler or the benchmark can tell its time apart.
    pthread_setname_np(thread_.native_handle(), "qv-automation");
}

AutomationWorker::~AutomationWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AutomationWorker::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

std::string AutomationWorker::menu(int32_t x, int32_t y, int32_t width, int32_t height,
                                   bool menuBar) {
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = done->get_future();
    post([=](Automation& automation) {
        done->set_value(automation.readMenu(x, y, width, height, menuBar));
    });
    if (result.wait_for(std::chrono::milliseconds(kMenuWaitMs)) != std::future_status::ready) {
        return {};
    }
    return result.get();
}

void AutomationWorker::pickMenu(int32_t menuId, std::vector<int32_t> path) {
    post([menuId, path = std::move(path)](Automation& a) { a.pickMenu(menuId, path); });
}

void AutomationWorker::editText(TextEditRequest edit) {
    post([edit = std::move(edit)](Automation& a) { a.editText(edit); });
}

std::string AutomationWorker::textState() {
    std::lock_guard lock(mutex_);
    lastQueryUs_ = clock_.nowUs();
    return textState_;
}

void AutomationWorker::loop() {
    std::unique_ptr<Automation> automation;
    try {
        automation = make_();
    } catch (...) {
    }
    if (!automation) {
        automation = std::make_unique<NoAutomation>();
    }
    std::unique_lock lock(mutex_);
    while (!quit_) {
        const bool woken = wake_.wait_for(lock, std::chrono::microseconds(kPollUs),
                                          [this] { return quit_ || !tasks_.empty(); });
        if (quit_) {
            break;
        }
        Task task;
        if (woken) {
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        const bool wanted = clock_.nowUs() - lastQueryUs_ < kInterestUs;
        lock.unlock();
        std::string state;
        try {
            automation->dispatchPending();
            if (task) {
                task(*automation);
            } else if (wanted) {
                state = automation->textState();
            }
        } catch (...) {
        }
        lock.lock();
        if (!task && wanted) {
            textState_ = state.empty() ? "null" : state;
        } else if (!task) {
            // Nobody asks any more: the field may change or go meanwhile, so
            // the next one to ask must not be shown this old reading.
            textState_ = "null";
        }
    }
}

}  // namespace qvhc
