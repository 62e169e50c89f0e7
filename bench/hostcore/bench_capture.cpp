// Capture-and-encode cost of a host core session on the X display named by
// DISPLAY, next to ffmpeg's x11grab + libx264 on the same display in the same
// run, with the same encoder settings (ultrafast, zerolatency, the rate capped
// with a buffer of two frames, one x264 thread per core).
//
//   bench_capture LABEL SECONDS [--rounds N] [--warm-up S] [--no-reference]
//   bench_capture LABEL SECONDS [--rounds N] [--warm-up S] --window ID
//   bench_capture LABEL SECONDS [--rounds N] [--warm-up S] --versus LIBRARY
//
// Each round runs ours, then ffmpeg, each started afresh: after S seconds of
// warm-up (default 3) both are measured over SECONDS of steady state, their
// CPU read at the window's start and end (ours from this process, ffmpeg's
// from /proc/PID/stat as its frame count comes in). A line per side gives
// frames per second, CPU milliseconds per frame, share of one core and, for
// the session, the median capture-to-packet latency; each figure is the
// median of the rounds (default 3) with their range in brackets. The ratio
// line pairs the two sides round by round.
//
// With --window the session captures that window, and then the whole display
// showing it, in each round; the ratio line gives window/display. With
// --versus the other side is another build of the host core library (an
// earlier commit's, say) on the same content, in place of ffmpeg.
//
// BENCH_SIZE=WxH names the screen size for ffmpeg (default 1920x1080);
// BENCH_VERBOSE=1 adds each round's figures and latency distribution on stderr.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

#include "../process_cpu.h"
#include "qv_hostcore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFps = 60;
constexpr int64_t kBitrate = 20'000'000;

std::mutex mutex;
std::vector<int64_t> latencies;
std::atomic<bool> counting{false};
decltype(&qvhc_free) freeBuffer = nullptr;
const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;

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

double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// One encoder thread per core, as the host core's libx264 path uses.
int encoderThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

struct Timing {
    int warmUpSeconds = 3;
    int seconds = 10;
};

struct Result {
    double fps = 0;
    double cpuMsPerFrame = 0;
    double corePercent = 0;
    double medianLatencyMs = -1;
};

Result figuresOver(double cpu, double wall, double frames) {
    Result r;
    r.fps = frames / wall;
    r.corePercent = 100 * cpu / wall;
    r.cpuMsPerFrame = frames > 0 ? 1000 * cpu / frames : 0;
    return r;
}

// A window session for window > 0, else the primary display.
Result runSession(const Timing& timing, int64_t window = 0,
                  const char* library = QVHC_LIBRARY_PATH) {
    void* lib = dlopen(library, RTLD_NOW);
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
            ? startWindow(window, 8192, 8192, kFps, kBitrate, 0, onDelivery, &w, &h, &hevc) == 1
            : start(8192, 8192, kFps, kBitrate, 0, -1, onDelivery, &w, &h, &hevc, &id) == 1;
    if (!started) {
        std::fprintf(stderr, "bench_capture: the session did not start\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::seconds(timing.warmUpSeconds));
    const double cpuBefore = ownCpuSeconds();
    counting = true;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(timing.seconds));
    counting = false;
    const double wall = secondsSince(t0);
    const double cpu = ownCpuSeconds() - cpuBefore;
    stop();

    std::lock_guard lock(mutex);
    Result r = figuresOver(cpu, wall, double(latencies.size()));
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        r.medianLatencyMs = double(latencies[latencies.size() / 2]) / 1000;
        if (verbose) {
            std::fprintf(stderr, "latency ms: min %.1f p10 %.1f p50 %.1f p90 %.1f max %.1f\n",
                         latencies.front() / 1000.0, latencies[latencies.size() / 10] / 1000.0,
                         latencies[latencies.size() / 2] / 1000.0,
                         latencies[latencies.size() * 9 / 10] / 1000.0, latencies.back() / 1000.0);
        }
    }
    return r;
}

// A file descriptor closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A child process killed and collected with its owner.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ffmpeg reports its frame count ten times a second on a pipe; the window
// opens at the first report after the warm-up and closes at the first report
// after SECONDS more, and the process's CPU is read at each of those two
// reports, so frames and CPU cover the same span.
Result runFfmpeg(const Timing& timing, const std::string& size) {
    char log[] = "/tmp/bench_capture_ffmpegXXXXXX";
    const Fd logFd(mkstemp(log));
    int pipeFds[2];
    if (logFd.get() < 0 || pipe(pipeFds) != 0) {
        std::fprintf(stderr, "bench_capture: %s\n", std::strerror(errno));
        std::exit(1);
    }
    const Fd progress(pipeFds[0]);
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ":0";
    const std::string rate = std::to_string(kBitrate);
    // The rate control of the host core's encoder: the average capped by a
    // buffer of two frames.
    const std::string buffer = std::to_string(kBitrate / kFps * 2);
    const std::string gop = std::to_string(10 * kFps);
    const std::string threads = std::to_string(encoderThreads());
    const std::string fps = std::to_string(kFps);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(logFd.get(), 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-nostats",
               "-progress", "pipe:1", "-stats_period", "0.1", "-f", "x11grab", "-framerate",
               fps.c_str(), "-video_size", size.c_str(), "-i", display.c_str(), "-c:v", "libx264",
               "-preset", "ultrafast", "-tune", "zerolatency", "-b:v", rate.c_str(), "-maxrate",
               rate.c_str(), "-bufsize", buffer.c_str(), "-g", gop.c_str(), "-threads",
               threads.c_str(), "-f", "null", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    Child child(pid);
    const auto began = Clock::now();
    std::string pending;
    double frames = 0;
    double framesBefore = 0, cpuBefore = 0;
    Clock::time_point windowStart;
    bool inWindow = false;
    auto failed = [&](const char* why) {
        std::fprintf(stderr, "bench_capture: ffmpeg %s:\n%s\n", why, readAll(log).c_str());
        unlink(log);
        return Result{};
    };
    for (;;) {
        pollfd p{progress.get(), POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return failed("stopped reporting progress");
        char chunk[4096];
        const ssize_t n = read(progress.get(), chunk, sizeof chunk);
        if (n <= 0)
            return failed("ended early");
        pending.append(chunk, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;
             pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line.rfind("frame=", 0) == 0) {
                frames = std::atof(line.c_str() + 6);
                continue;
            }
            if (line.rfind("progress=", 0) != 0)
                continue;
            // A report is complete: frames and CPU now describe the same moment.
            if (!inWindow && secondsSince(began) >= timing.warmUpSeconds) {
                cpuBefore = qv::bench::processCpuSeconds(pid);
                framesBefore = frames;
                windowStart = Clock::now();
                inWindow = true;
            } else if (inWindow && secondsSince(windowStart) >= timing.seconds) {
                const double cpu = qv::bench::processCpuSeconds(pid) - cpuBefore;
                unlink(log);
                return figuresOver(cpu, secondsSince(windowStart), frames - framesBefore);
            }
        }
    }
}

// "median [lowest-highest]" of one figure over the rounds.
std::string spread(std::vector<double> values, int decimals) {
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    char text[96];
    std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, median, decimals, values.front(),
                  decimals, values.back());
    return text;
}

// A figure of each round; per-frame figures only of rounds with frames (a
// still screen may send none).
std::vector<double> each(const std::vector<Result>& results, double Result::*figure) {
    std::vector<double> values;
    for (const Result& r : results) {
        if (r.fps > 0 || figure == &Result::fps || figure == &Result::corePercent)
            values.push_back(r.*figure);
    }
    return values;
}

void printSide(const std::string& label, const char* side, const std::vector<Result>& results,
               bool withLatency) {
    std::printf("%-9s %-8s %s fps  %s ms CPU/frame  %s %% core", label.c_str(), side,
                spread(each(results, &Result::fps), 1).c_str(),
                spread(each(results, &Result::cpuMsPerFrame), 2).c_str(),
                spread(each(results, &Result::corePercent), 1).c_str());
    if (withLatency)
        std::printf("  median latency %s ms",
                    spread(each(results, &Result::medianLatencyMs), 1).c_str());
    std::printf("\n");
}

// The round-by-round ratios of the two sides' CPU per frame and CPU share.
void printRatio(const std::string& label, std::string what, const std::vector<Result>& a,
                const std::vector<Result>& b) {
    std::vector<double> perFrame, share;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].cpuMsPerFrame > 0 && b[i].cpuMsPerFrame > 0)
            perFrame.push_back(a[i].cpuMsPerFrame / b[i].cpuMsPerFrame);
        if (b[i].corePercent > 0)
            share.push_back(a[i].corePercent / b[i].corePercent);
    }
    what.erase(std::remove(what.begin(), what.end(), ':'), what.end());
    std::printf("%-9s ratio %s: CPU per frame %sx, CPU share %sx\n", label.c_str(), what.c_str(),
                spread(perFrame, 2).c_str(), spread(share, 2).c_str());
}

void logRound(int round, const char* side, const Result& r) {
    if (verbose)
        std::fprintf(stderr, "round %d %-8s %.1f fps %.2f ms CPU/frame %.1f %% core\n", round, side,
                     r.fps, r.cpuMsPerFrame, r.corePercent);
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_capture LABEL SECONDS [--rounds N] [--warm-up S] "
                 "[--no-reference | --window ID | --versus LIBRARY]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string label = argv[1];
    Timing timing;
    timing.seconds = std::max(1, std::atoi(argv[2]));
    int rounds = 3;
    bool reference = true;
    int64_t window = 0;
    std::string versus;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--no-reference") {
            reference = false;
        } else if (option == "--rounds" && hasValue) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--warm-up" && hasValue) {
            timing.warmUpSeconds = std::max(0, std::atoi(argv[++i]));
        } else if (option == "--window" && hasValue) {
            window = std::atoll(argv[++i]);
        } else if (option == "--versus" && hasValue) {
            versus = argv[++i];
        } else {
            return usage();
        }
    }
    const std::string size = std::getenv("BENCH_SIZE") ? std::getenv("BENCH_SIZE") : "1920x1080";

    // Alternating the sides round by round spreads a change in the machine's
    // other load over both.
    const char* first = window > 0 ? "window:" : "ours:";
    const char* second = window > 0 ? "display:" : !versus.empty() ? "versus:" : "ffmpeg:";
    const bool twoSides = window > 0 || reference;
    auto otherSide = [&] {
        if (window > 0)
            return runSession(timing);
        return versus.empty() ? runFfmpeg(timing, size) : runSession(timing, 0, versus.c_str());
    };
    std::vector<Result> a, b;
    for (int round = 1; round <= rounds; ++round) {
        a.push_back(runSession(timing, window));
        logRound(round, first, a.back());
        if (!twoSides)
            continue;
        b.push_back(otherSide());
        logRound(round, second, b.back());
    }
    printSide(label, first, a, true);
    if (twoSides) {
        printSide(label, second, b, window > 0);
        printRatio(label, std::string(first) + "/" + second, a, b);
    }
    return 0;
}
