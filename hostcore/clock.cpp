#include "clock.h"

#include <chrono>
#include <thread>

namespace qvhc {

int64_t SystemClock::nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepUs(int64_t us) {
    if (us > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
}

int64_t SteadyClock::nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepUs(int64_t us) {
    SystemClock::instance().sleepUs(us);
}

SteadyClock& SteadyClock::instance() {
    // Never destroyed: threads that live until the process ends (the
    // automation worker) read it while exit runs the static destructors.
    static auto* clock = new SteadyClock();
    return *clock;
}

void VirtualClock::sleepUs(int64_t us) {
    if (us > 0) {
        now_.fetch_add(us);
    }
    // Lets other threads run: a worker on virtual time never blocks otherwise.
    std::this_thread::yield();
}

SystemClock& SystemClock::instance() {
    // Never destroyed, like SteadyClock's.
    static auto* clock = new SystemClock();
    return *clock;
}

}  // namespace qvhc
