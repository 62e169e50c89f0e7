#include <csignal>
#include <iostream>

#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/session.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void printWindows(const Json& list) {
    const Json active = list.value("active", Json());
    for (const Json& window : list.value("windows", Json::array())) {
        const bool watched = !active.is_null() && window.value("id", Json()) == active;
        std::cout << (watched ? "* " : "  ") << window.value("id", Json()).dump() << "  "
                  << window.value("title", std::string()) << "  ("
                  << window.value("app", std::string()) << ")\n";
    }
    std::cout << list.value("windows", Json::array()).size() << " window(s)"
              << (active.is_null() ? "" : "; * is the one being watched") << "." << std::endl;
}

}  // namespace

// The host's open windows, front to back; with --watch, again at every change
// until Ctrl-C.
int windowsCommand(const Arguments& arguments) {
    const bool watch = arguments.size() == 2 && arguments[1] == "--watch";
    if (arguments.size() == 2 && !watch)
        throw UsageError("windows takes a host and, optionally, --watch.");
    Session session = openSession(arguments.at(0));
    session.connection.sendMessage(msg::kAppsSubscribe, Bytes{1});
    const ControlMessage first =
        awaitMessage(session.connection, msg::kWindowList, "the window list");
    const std::optional<Json> list = parseJsonObject(first.payload.span());
    if (!list)
        throw CommandError("The host's window list is not understood.");
    printWindows(*list);
    interrupted = 0;
    std::signal(SIGINT, [](int) { interrupted = 1; });
    while (watch && !interrupted) {
        const std::optional<ControlMessage> m =
            nextMessage(session.connection, std::chrono::milliseconds(200));
        if (!m || m->type != msg::kWindowList)
            continue;
        if (const std::optional<Json> changed = parseJsonObject(m->payload.span())) {
            std::cout << "--" << std::endl;
            printWindows(*changed);
        }
    }
    std::signal(SIGINT, SIG_DFL);
    session.connection.sendMessage(msg::kAppsSubscribe, Bytes{0});
    return 0;
}

}  // namespace qv::device::cli
