#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/session.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

std::string text(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    return value.is_null() ? std::string("-") : value.dump();
}

// The dashboard as a few readable lines: every section of the statistics,
// each object's members on one line, each list entry on a line of its own.
std::string dashboard(const Json& stats) {
    std::ostringstream out;
    for (const auto& [section, value] : stats.items()) {
        out << section << ":";
        if (value.is_object()) {
            for (const auto& [key, member] : value.items()) {
                if (member.is_array())
                    out << " " << key << "=" << member.dump();
                else if (!member.is_object())
                    out << " " << key << "=" << text(member);
            }
            out << "\n";
        } else if (value.is_array()) {
            out << "\n";
            for (const Json& entry : value) {
                out << "   ";
                if (entry.is_object()) {
                    for (const auto& [key, member] : entry.items())
                        out << " " << key << "=" << text(member);
                } else {
                    out << " " << text(entry);
                }
                out << "\n";
            }
        } else {
            out << " " << text(value) << "\n";
        }
    }
    return out.str();
}

}  // namespace

// The host's statistics: one snapshot, or with --watch each new one (every
// two seconds) until Ctrl-C; --json prints the host's document as it came.
int statsCommand(const Arguments& arguments) {
    bool watch = false, json = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--watch")
            watch = true;
        else if (arguments[i] == "--json")
            json = true;
        else
            throw UsageError("stats takes a host and, optionally, --watch and --json.");
    }
    Session session = openSession(arguments.at(0));
    session.connection.sendMessage(msg::kStatsSubscribe, Bytes{1});
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    auto show = [&](const ControlMessage& message) {
        const std::optional<Json> stats = parseJsonObject(message.payload.span());
        if (!stats)
            throw CommandError("The host's statistics are not understood.");
        if (json) {
            std::cout << stats->dump() << std::endl;
            return;
        }
        // On a terminal each new dashboard replaces the last one.
        if (watch && terminal)
            std::cout << "\033[H\033[2J";
        std::cout << dashboard(*stats) << std::flush;
    };
    show(awaitMessage(session.connection, msg::kMachineStats, "the statistics"));
    interrupted = 0;
    std::signal(SIGINT, [](int) { interrupted = 1; });
    while (watch && !interrupted) {
        const std::optional<ControlMessage> m =
            nextMessage(session.connection, std::chrono::milliseconds(200));
        if (m && m->type == msg::kMachineStats)
            show(*m);
    }
    std::signal(SIGINT, SIG_DFL);
    session.connection.sendMessage(msg::kStatsSubscribe, Bytes{0});
    return 0;
}

}  // namespace qv::device::cli
