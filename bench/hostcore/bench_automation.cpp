// The automation worker against a GTK window on the accessibility bus:
// how long one menu bar read takes, and how much CPU the worker spends on the
// text snapshot while it is asked for every 150 ms. run_automation_bench.sh
// sets up the display, the buses and the window, and measures a pyatspi
// client doing the same work as the reference.
//
//   bench_automation WINDOW_ID [READS] [SECONDS]
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../process_cpu.h"
#include "qv_hostcore.h"

namespace {

template <typename F>
F resolve(void* library, const char* name) {
    auto f = reinterpret_cast<F>(dlsym(library, name));
    if (!f) {
        std::fprintf(stderr, "error: the library lacks %s\n", name);
        std::exit(1);
    }
    return f;
}

void (*freeBuffer)(void*) = nullptr;

void discard(int32_t, uint8_t* data, int32_t) {
    freeBuffer(data);
}

// The stat file of the automation worker, found by its thread name.
std::string workerStat() {
    DIR* tasks = opendir("/proc/self/task");
    std::string found;
    while (dirent* entry = tasks ? readdir(tasks) : nullptr) {
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(dir + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "qv-automation")
            found = dir + "/stat";
    }
    if (tasks)
        closedir(tasks);
    return found;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_automation WINDOW_ID [READS] [SECONDS]\n");
        return 2;
    }
    const int64_t window = std::strtoll(argv[1], nullptr, 10);
    const int reads = argc > 2 ? std::atoi(argv[2]) : 30;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    void* library = dlopen(QVHC_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "error: %s\n", dlerror());
        return 1;
    }
    freeBuffer = resolve<decltype(&qvhc_free)>(library, "qvhc_free");
    const auto startWindow = resolve<decltype(&qvhc_start_window)>(library, "qvhc_start_window");
    const auto stop = resolve<decltype(&qvhc_stop)>(library, "qvhc_stop");
    const auto menu = resolve<decltype(&qvhc_menu)>(library, "qvhc_menu");
    const auto textState = resolve<decltype(&qvhc_text_state)>(library, "qvhc_text_state");

    int32_t width = 0, height = 0, hevc = 0;
    // One frame a second: the capture only marks the window as the one
    // automation works on.
    if (startWindow(window, 1920, 1080, 1, 500'000, 0, discard, &width, &height, &hevc) != 1) {
        std::fprintf(stderr, "error: cannot capture window %lld\n", (long long)window);
        return 1;
    }

    std::vector<char> buffer(1 << 20);
    std::vector<double> times;
    size_t length = 0;
    for (int i = 0; i < reads + 1; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        const int32_t n = menu(0, 0, 0, 0, 1, buffer.data(), int32_t(buffer.size()));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count();
        if (n <= 4) {
            std::fprintf(stderr, "error: no menu bar read\n");
            return 1;
        }
        length = size_t(n);
        // The first read also connects to the bus and the program.
        if (i > 0)
            times.push_back(ms);
    }
    std::printf("menu bar read: median %.2f ms, p95 %.2f ms (%zu bytes of JSON)\n",
                percentile(times, 0.5), percentile(times, 0.95), length);

    const std::string stat = workerStat();
    if (stat.empty()) {
        std::fprintf(stderr, "error: no automation worker thread\n");
        return 1;
    }
    textState(buffer.data(), int32_t(buffer.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpuBefore = qv::bench::statCpuSeconds(stat);
    const auto begin = std::chrono::steady_clock::now();
    int snapshots = 0;
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(seconds)) {
        snapshots += textState(buffer.data(), int32_t(buffer.size())) > 4 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpu = qv::bench::statCpuSeconds(stat) - cpuBefore;
    std::printf("text snapshot: %.2f %% of a core (worker thread, %d snapshots in %.1f s)\n",
                100.0 * cpu / elapsed, snapshots, elapsed);
    std::printf("RESULT menu_ms=%.3f text_cpu_percent=%.3f\n", percentile(times, 0.5),
                100.0 * cpu / elapsed);
    stop();
    return 0;
}
