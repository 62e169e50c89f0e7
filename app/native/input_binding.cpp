#include "app/native/input_binding.h"

#include <vector>

namespace qv {

InputBinding::InputBinding(HostCoreLibrary& library)
    : library_(library), thread_([this] { run(); }) {}

InputBinding::~InputBinding() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void InputBinding::post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(call));
    }
    changed_.notify_all();
}

void InputBinding::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;
        }
        std::function<void()> call = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        call();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void InputBinding::waitUntilSent() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

// The export is looked up on the caller's thread, so that a library without
// it fails the call as before; only the call itself is queued.

void InputBinding::pointer(int x, int y, int buttons, int width, int height) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_pointer))
        post([=] { fn(x, y, buttons, width, height); });
}

void InputBinding::scroll(int dx, int dy) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_scroll))
        post([=] { fn(dx, dy); });
}

void InputBinding::key(int keyCode, bool down) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_key))
        post([=] { fn(keyCode, down ? 1 : 0); });
}

void InputBinding::pen(int x, int y, int phase, double pressure, int tiltX, int tiltY, bool eraser,
                       int width, int height) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_pen))
        post([=] { fn(x, y, phase, pressure, tiltX, tiltY, eraser ? 1 : 0, width, height); });
}

void InputBinding::touch(std::span<const std::int32_t> contacts, int width, int height) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_touch)) {
        post([fn, copy = std::vector<std::int32_t>(contacts.begin(), contacts.end()), width,
              height] { fn(copy.data(), std::int32_t(copy.size() / 4), width, height); });
    }
}

bool InputBinding::touchAvailable() {
    if (!library_.hasExport("qvhc_touch_available"))
        return false;
    return QVHC_EXPORT_OF(library_, qvhc_touch_available)() == 1;
}

}  // namespace qv
