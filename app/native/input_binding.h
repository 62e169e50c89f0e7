#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "app/native/host_core_library.h"

namespace qv {

// Input injection. Every call does nothing without a library; a missing
// export fails that one call at once. The injecting calls run in call order
// on a thread of their own, so an injector that waits (a window brought to
// the front, a keymap change) never holds the event loop.
class InputBinding {
public:
    explicit InputBinding(HostCoreLibrary& library);
    // Sends what is still queued, then ends the thread.
    ~InputBinding();
    InputBinding(const InputBinding&) = delete;
    InputBinding& operator=(const InputBinding&) = delete;

    void pointer(int x, int y, int buttons, int width, int height);
    void scroll(int dx, int dy);
    void key(int keyCode, bool down);
    void pen(int x, int y, int phase, double pressure, int tiltX, int tiltY, bool eraser, int width,
             int height);
    // Contacts in groups of four: id, phase, x, y.
    void touch(std::span<const std::int32_t> contacts, int width, int height);
    // False also for a library without the export: touch is then not offered.
    bool touchAvailable();

    // Returns once every call made so far has reached the library (tests).
    void waitUntilSent();

private:
    void post(std::function<void()> call);
    void run();

    HostCoreLibrary& library_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv
