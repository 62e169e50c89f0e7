#pragma once

#include <chrono>
#include <string>

#include "device/stream_viewer.h"

namespace qv::device::cli {

// One line of figures for the time since the previous line.
class StatsLine {
public:
    std::string next(const ViewerStats& now, const LatencySamples& latencies);

private:
    using Clock = std::chrono::steady_clock;

    ViewerStats last_;
    Clock::time_point lastTime_ = Clock::now();
};

}  // namespace qv::device::cli
