#pragma once

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qv::bench {

// User plus system CPU seconds so far from a stat file of /proc (a process's
// or one thread's: both have the same layout).
inline double statCpuSeconds(const std::string& path) {
    std::ifstream stat(path);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        throw std::runtime_error("cannot read " + path);
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    }
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// User plus system CPU seconds of a process so far.
inline double processCpuSeconds(int pid) {
    return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

}  // namespace qv::bench
