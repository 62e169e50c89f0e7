// Input latency on this machine: a paired device sends pointer moves to the
// real host, and an X window on the host's display times each until its
// MotionNotify arrives. The same is measured for moves made by a local XTest
// client (the floor any injector on this X server has), so the host's figure
// can be read as a ratio to it. Also the host's CPU per 1000 moves, and how
// long 100 characters without a key in the layout take to arrive while a
// second session measures how long the host's loop takes to answer.
//
//   bench_input HOST:PORT HOST_PID [COUNT]
//
// DISPLAY is the host's display; the device folder comes from
// QUORLAVEN_DEVICE_HOME, as for quorlaven-device.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired_session.h"
#include "bench/process_cpu.h"
#include "device/cli/input_actions.h"
#include "protocol/message_type.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace std::chrono_literals;
using namespace qv;
using namespace qv::device;
using qv::bench::processCpuSeconds;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::size_t(p * double(values.size() - 1))];
}

// A window over the whole screen that reports where the pointer moved.
class MotionWindow {
public:
    MotionWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_)
            throw std::runtime_error("cannot open the X display");
        const int screen = DefaultScreen(display_);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = PointerMotionMask | StructureNotifyMask;
        window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, unsigned(width_),
                                unsigned(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XEvent event;
        do
            XNextEvent(display_, &event);
        while (event.type != MapNotify);
    }
    ~MotionWindow() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    Display* display() const { return display_; }

    // Waits until the pointer is reported at (x, y); false after a second.
    bool awaitMotion(int x, int y) {
        const auto deadline = Clock::now() + 1s;
        while (Clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MotionNotify && event.xmotion.x_root == x &&
                    event.xmotion.y_root == y)
                    return true;
            }
            usleep(20);
        }
        return false;
    }

private:
    Display* display_;
    Window window_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// Latencies in milliseconds of `count` moves made by `move`, each to a new point.
std::vector<double> measure(MotionWindow& window, int count,
                            const std::function<void(int x, int y)>& move) {
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        const int x = 100 + (i * 7) % 400, y = 100 + (i % 2) * 50;
        const auto sent = Clock::now();
        move(x, y);
        if (!window.awaitMotion(x, y))
            throw std::runtime_error("a move did not arrive at " + std::to_string(x) + "," +
                                     std::to_string(y));
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    return latencies;
}

// A window over the whole screen with the keyboard focus that counts the
// keys pressed in it.
class KeyWindow {
public:
    KeyWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_)
            throw std::runtime_error("cannot open the X display");
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = KeyPressMask | StructureNotifyMask;
        window_ = XCreateWindow(
            display_, RootWindow(display_, screen), 0, 0, unsigned(DisplayWidth(display_, screen)),
            unsigned(DisplayHeight(display_, screen)), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XEvent event;
        do
            XNextEvent(display_, &event);
        while (event.type != MapNotify);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    ~KeyWindow() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    // Waits until `count` keys were pressed; false after ten seconds.
    bool awaitPresses(int count) {
        const auto deadline = Clock::now() + 10s;
        while (presses_ < count && Clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                presses_ += event.type == KeyPress ? 1 : 0;
            }
            usleep(100);
        }
        return presses_ >= count;
    }

private:
    Display* display_;
    Window window_ = 0;
    int presses_ = 0;
};

// 100 characters of Russian text, none on the layout but the spaces, typed
// by the viewer while a second session of the device sends a clock probe
// every 2 ms: how long the text takes to arrive, and the longest the host's
// loop took to answer a probe meanwhile.
void typingFigures(const std::string& endpoint, DeviceConnection& viewer) {
    const std::u32string text =
        U"съешь же ещё этих мягких французских булок да выпей чаю "
        U"в чащах юга жил бы цитрус да но фальшивый эк";
    DeviceConnection prober = bench::openPairedSession(endpoint);
    KeyWindow keys;
    std::atomic<bool> typed{false};
    double longestEcho = 0;
    int probes = 0;
    std::thread probing([&] {
        while (!typed) {
            const auto sent = Clock::now();
            prober.sendMessage(msg::kClockProbe, Bytes(8, 0));
            while (auto m = prober.receiveMessage(5s)) {
                if (m->type == msg::kClockReply)
                    break;
            }
            longestEcho =
                std::max(longestEcho,
                         std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            ++probes;
            std::this_thread::sleep_for(2ms);
        }
    });
    const auto start = Clock::now();
    for (const char32_t c : text) {
        for (const bool down : {true, false}) {
            const cli::InputMessage m = cli::keyMessage(cli::keysymOf(c), down);
            viewer.sendMessage(m.type, m.payload);
        }
    }
    const bool arrived = keys.awaitPresses(int(text.size()));
    const double typingMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    typed = true;
    probing.join();
    if (!arrived)
        throw std::runtime_error("the typed text did not arrive within ten seconds");
    std::printf(
        "100 characters without a key in the layout: arrived in %.1f ms; "
        "longest clock probe answer meanwhile %.2f ms (%d probes)\n",
        typingMs, longestEcho, probes);
}

void report(const char* what, const std::vector<double>& latencies) {
    std::printf("%s: p50 %.3f ms, p95 %.3f ms over %zu moves\n", what, percentile(latencies, 0.5),
                percentile(latencies, 0.95), latencies.size());
}

int run(const std::string& endpoint, int hostPid, int count) {
    DeviceConnection connection = bench::openPairedSession(endpoint);

    MotionWindow window;
    // Input counts only from a viewer; a picture as large as the screen maps 1:1.
    const std::string request = R"({"maxWidth":)" + std::to_string(window.width()) +
                                R"(,"maxHeight":)" + std::to_string(window.height()) +
                                R"(,"fps":5})";
    connection.sendMessage(msg::kStreamStart, asBytes(request));
    while (auto message = connection.receiveMessage(10s)) {
        if (message->type == msg::kStreamStarted)
            break;
    }

    auto viaHost = [&](int x, int y) {
        const cli::InputMessage m = cli::pointerMessage(x, y, 0);
        connection.sendMessage(m.type, m.payload);
    };
    auto viaXTest = [&](int x, int y) {
        XTestFakeMotionEvent(window.display(), -1, x, y, 0);
        XFlush(window.display());
    };
    measure(window, 50, viaHost);  // warm-up
    const double cpuBefore = processCpuSeconds(hostPid);
    const std::vector<double> host = measure(window, count, viaHost);
    const double cpuMs = (processCpuSeconds(hostPid) - cpuBefore) * 1000.0;
    const std::vector<double> local = measure(window, count, viaXTest);

    report("device to X event through the host", host);
    report("local XTest client (reference)", local);
    std::printf("ratio host / reference: p50 %.2fx, p95 %.2fx\n",
                percentile(host, 0.5) / std::max(percentile(local, 0.5), 1e-6),
                percentile(host, 0.95) / std::max(percentile(local, 0.95), 1e-6));
    std::printf("host CPU: %.1f ms per 1000 pointer moves (while streaming at 5 fps)\n",
                cpuMs * 1000.0 / count);
    typingFigures(endpoint, connection);
    connection.sendMessage(msg::kStreamStop);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench_input HOST:PORT HOST_PID [COUNT]\n";
        return 2;
    }
    try {
        return run(argv[1], std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 1000);
    } catch (const std::exception& e) {
        std::cerr << "bench_input: " << e.what() << "\n";
        return 1;
    }
}
