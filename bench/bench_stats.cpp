// One machine statistics read on this machine (CPU, memory, disks, network,
// battery, the top processes): goal <= 2 ms of CPU. The reference is the
// floor of the same work: reading the same /proc and /sys files raw, parsing
// nothing, in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "linux/machine_stats.h"

namespace {

void BM_StatisticsRead(benchmark::State& state) {
    auto& stats = qvhc::MachineStats::shared();
    stats.json();  // the first call only sets the baselines of the rates
    for (auto _ : state)
        benchmark::DoNotOptimize(stats.json());
}
BENCHMARK(BM_StatisticsRead)->Unit(benchmark::kMicrosecond);

std::size_t slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())
        .size();
}

void BM_RawReadOfTheSameFiles(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const char* path : {"/proc/stat", "/proc/meminfo", "/proc/net/dev", "/proc/mounts",
                                 "/proc/cpuinfo", "/proc/uptime", "/etc/os-release"})
            bytes += slurp(path);
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (!name.empty() && name[0] >= '1' && name[0] <= '9') {
                bytes += slurp(entry.path().string() + "/stat");
                bytes += slurp(entry.path().string() + "/comm");
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_RawReadOfTheSameFiles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
