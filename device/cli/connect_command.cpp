#include <chrono>
#include <cstdio>
#include <iostream>

#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/paired_host_lookup.h"
#include "device/cli/session.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

int connectCommand(const Arguments& arguments) {
    using Clock = std::chrono::steady_clock;
    Session session = openSession(arguments.at(0));
    std::cout << "Connected to " << describeHost(session.host) << ".\n"
              << "Host information: " << session.hostInfo.dump(2) << "\n";
    const Clock::time_point pingSent = Clock::now();
    session.connection.sendMessage(msg::kPing);
    awaitMessage(session.connection, msg::kPong, "ping");
    const double millis =
        std::chrono::duration<double, std::milli>(Clock::now() - pingSent).count();
    char roundTrip[32];
    std::snprintf(roundTrip, sizeof roundTrip, "%.2f", millis);
    std::cout << "Ping round trip: " << roundTrip << " ms" << std::endl;
    return 0;
}

}  // namespace qv::device::cli
