#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xvfb_server.h"

namespace qvtest {

// One window of qv_test_window, a process of its own (so its _NET_WM_PID is
// not ours); ended by its PID when the object goes.
class TestWindow {
public:
    explicit TestWindow(const std::vector<std::string>& arguments);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool ok() const { return id_ != 0; }
    uint64_t id() const { return id_; }
    pid_t pid() const { return pid_; }
    // Ends the process: the server destroys its window.
    void kill();

private:
    pid_t pid_ = -1;
    uint64_t id_ = 0;
};

// Output of a shell command (an external tool), empty when it fails.
std::string commandOutput(const std::string& command);

// Where a window is, by xwininfo: the client's area and, with the manager's
// _NET_FRAME_EXTENTS (xprop) around it, its visible frame.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;  // visible frame
    int clientX = 0, clientY = 0, clientWidth = 0, clientHeight = 0;
    bool operator==(const WindowPlace&) const = default;
};
WindowPlace windowPlace(uint64_t id);

// A test suite whose tests share a 1920x1080 Xvfb managed by openbox, with a
// 40-pixel dock along the bottom: a 1920x1040 work area.
class WindowDesktopSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static XvfbServer* server;
    static pid_t openbox;
    static TestWindow* dock;
};

// Polls (real time, every 20 ms) until done() holds; false at the timeout.
template <typename F>
bool eventually(F done, int timeoutMs = 3000);

}  // namespace qvtest

#include <chrono>
#include <thread>

template <typename F>
bool qvtest::eventually(F done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
