#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <future>

namespace qv::test {

// Spins the Qt event loop until the condition holds or the time runs out.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs blocking device code on its own thread while the host's loop keeps turning.
template <typename F>
auto onDevice(F&& work, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto future = std::async(std::launch::async, std::forward<F>(work));
    runUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
             timeout);
    return future.get();
}

}  // namespace qv::test
