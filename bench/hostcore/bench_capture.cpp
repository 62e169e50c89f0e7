// Capture-and-encode cost of a host core session on the X display named by
// DISPLAY, next to ffmpeg's x11grab + libx264 on the same display in the same
// run. Prints one line: frames per second, CPU milliseconds per frame, share
// of one core, and for the session the median capture-to-packet latency.
//
//   bench_capture LABEL SECONDS [--no-reference]
//   bench_capture LABEL SECONDS --window ID
//
// With --window the session captures that window, and then the whole display
// showing it, in the same run; the line after the two gives their ratio.
//
// BENCH_SIZE=WxH names the screen size for ffmpeg (default 1920x1080);
// BENCH_VERBOSE=1 adds the latency distribution on stderr.
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qv_hostcore.h"

namespace {

std::mutex mutex;
std::vector<int64_t> latencies;
std::atomic<bool> counting{false};
decltype(&qvhc_free) freeBuffer = nullptr;

void onDelivery(int32_t kind, uint8_t* data, int32_t length) {
    if (kind == QVHC_KIND_VIDEO && length > 17 && counting.load()) {
        int64_t capture = 0;
        int64_t sent = 0;
        std::memcpy(&capture, data + 1, 8);
        std::memcpy(&sent, data + 9, 8);
        std::lock_guard lock(mutex);
        latencies.push_back(sent - capture);
    }
    freeBuffer(data);
}

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Result {
    double fps = 0;
    double cpuMsPerFrame = 0;
    double corePercent = 0;
    double medianLatencyMs = -1;
};

// A window session for window > 0, else the primary display.
Result runSession(int seconds, int64_t window = 0) {
    void* lib = dlopen(QVHC_LIBRARY_PATH, RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "bench_capture: %s\n", dlerror());
        std::exit(1);
    }
    auto start = reinterpret_cast<decltype(&qvhc_start)>(dlsym(lib, "qvhc_start"));
    auto startWindow =
        reinterpret_cast<decltype(&qvhc_start_window)>(dlsym(lib, "qvhc_start_window"));
    auto stop = reinterpret_cast<decltype(&qvhc_stop)>(dlsym(lib, "qvhc_stop"));
    freeBuffer = reinterpret_cast<decltype(&qvhc_free)>(dlsym(lib, "qvhc_free"));
    {
        std::lock_guard lock(mutex);
        latencies.clear();
    }
    int32_t w = 0, h = 0, hevc = 0, id = 0;
    const bool started =
        window > 0
            ? startWindow(window, 8192, 8192, 60, 20'000'000, 0, onDelivery, &w, &h, &hevc) == 1
            : start(8192, 8192, 60, 20'000'000, 0, -1, onDelivery, &w, &h, &hevc, &id) == 1;
    if (!started) {
        std::fprintf(stderr, "bench_capture: the session did not start\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // encoder warm-up
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    counting = true;
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    counting = false;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    stop();

    Result r;
    std::lock_guard lock(mutex);
    const double cpu = cpuSeconds(after) - cpuSeconds(before);
    r.fps = double(latencies.size()) / wall;
    r.corePercent = 100 * cpu / wall;
    r.cpuMsPerFrame = latencies.empty() ? 0 : 1000 * cpu / double(latencies.size());
    if (!latencies.empty()) {
        std::nth_element(latencies.begin(), latencies.begin() + long(latencies.size() / 2),
                         latencies.end());
        r.medianLatencyMs = double(latencies[latencies.size() / 2]) / 1000;
        if (std::getenv("BENCH_VERBOSE")) {
            std::sort(latencies.begin(), latencies.end());
            std::fprintf(stderr, "latency ms: min %.1f p10 %.1f p50 %.1f p90 %.1f max %.1f\n",
                         latencies.front() / 1000.0, latencies[latencies.size() / 10] / 1000.0,
                         latencies[latencies.size() / 2] / 1000.0,
                         latencies[latencies.size() * 9 / 10] / 1000.0, latencies.back() / 1000.0);
        }
    }
    return r;
}

Result runFfmpeg(int seconds, const std::string& size) {
    char log[] = "/tmp/bench_capture_ffmpegXXXXXX";
    const int fd = mkstemp(log);
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ":0";
    const std::string duration = std::to_string(seconds);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 2);
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-nostdin", "-f", "x11grab", "-framerate", "60",
               "-video_size", size.c_str(), "-i", display.c_str(), "-t", duration.c_str(), "-c:v",
               "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-b:v", "20M", "-f",
               "null", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    close(fd);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    unlink(log);
    const std::string s = text.str();
    const size_t at = s.rfind("frame=");
    Result r;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
        std::fprintf(stderr, "bench_capture: ffmpeg failed:\n%s\n", s.c_str());
        return r;
    }
    const double frames = std::atof(s.c_str() + at + 6);
    const double cpu = cpuSeconds(usage);
    r.fps = frames / wall;
    r.corePercent = 100 * cpu / wall;
    r.cpuMsPerFrame = frames > 0 ? 1000 * cpu / frames : 0;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_capture LABEL SECONDS [--no-reference]\n");
        return 2;
    }
    const std::string label = argv[1];
    const int seconds = std::max(1, std::atoi(argv[2]));
    const std::string option = argc > 3 ? argv[3] : "";
    const bool reference = option != "--no-reference";
    const std::string size = std::getenv("BENCH_SIZE") ? std::getenv("BENCH_SIZE") : "1920x1080";

    if (option == "--window" && argc > 4) {
        const Result window = runSession(seconds, std::atoll(argv[4]));
        const Result display = runSession(seconds);
        const char* format =
            "%-8s %-8s %6.1f fps  %6.2f ms CPU/frame  %5.1f %% core  median latency %.1f ms\n";
        std::printf(format, label.c_str(), "window:", window.fps, window.cpuMsPerFrame,
                    window.corePercent, window.medianLatencyMs);
        std::printf(format, label.c_str(), "display:", display.fps, display.cpuMsPerFrame,
                    display.corePercent, display.medianLatencyMs);
        if (display.cpuMsPerFrame > 0) {
            std::printf("%-8s ratio window/display: CPU per frame %.2fx\n", label.c_str(),
                        window.cpuMsPerFrame / display.cpuMsPerFrame);
        }
        return 0;
    }

    const Result ours = runSession(seconds);
    std::printf(
        "%-8s ours:   %6.1f fps  %6.2f ms CPU/frame  %5.1f %% core  median latency %.1f ms\n",
        label.c_str(), ours.fps, ours.cpuMsPerFrame, ours.corePercent, ours.medianLatencyMs);
    if (reference) {
        const Result ff = runFfmpeg(seconds, size);
        std::printf("%-8s ffmpeg: %6.1f fps  %6.2f ms CPU/frame  %5.1f %% core\n", label.c_str(),
                    ff.fps, ff.cpuMsPerFrame, ff.corePercent);
        if (ff.cpuMsPerFrame > 0 && ff.corePercent > 0) {
            std::printf("%-8s ratio ours/ffmpeg: CPU per frame %.2fx, CPU share %.2fx\n",
                        label.c_str(), ours.cpuMsPerFrame / ff.cpuMsPerFrame,
                        ours.corePercent / ff.corePercent);
        }
    }
    return 0;
}
