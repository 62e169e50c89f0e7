#include "device/cli/stats_line.h"

#include <algorithm>

#include "device/cli/text_format.h"

namespace qv::device::cli {

std::string StatsLine::next(const ViewerStats& now, const LatencySamples& latencies) {
    const Clock::time_point time = Clock::now();
    const double seconds = std::max(1e-3, std::chrono::duration<double>(time - lastTime_).count());
    const double fps = double(now.decoded - last_.decoded) / seconds;
    const double bits =
        double((now.bytesTcp + now.bytesUdp) - (last_.bytesTcp + last_.bytesUdp)) * 8 / seconds;
    std::string line = "fps " + fixed(fps, 1) + ", " + fixed(bits / 1e6, 2) + " Mbit/s, udp " +
                       std::to_string(now.framesUdp - last_.framesUdp) + " tcp " +
                       std::to_string(now.framesTcp - last_.framesTcp) + ", pieces lost " +
                       std::to_string(now.piecesLost - last_.piecesLost) + " recovered " +
                       std::to_string(now.piecesRecovered - last_.piecesRecovered) +
                       ", decode errors " + std::to_string(now.decodeErrors - last_.decodeErrors);
    if (!latencies.decoded.empty())
        line += ", latency median " + fixed(median(latencies.received) / 1000, 1) +
                " ms (decoded " + fixed(median(latencies.decoded) / 1000, 1) + " ms)";
    last_ = now;
    lastTime_ = time;
    return line;
}

}  // namespace qv::device::cli
