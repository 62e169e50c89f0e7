#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>

#include "device/cli/arguments.h"
#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/picture_session.h"
#include "device/cli/session.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

struct TextOptions {
    std::optional<std::int64_t> window;
    bool watch = false;
    std::optional<Json> edit;
};

// "A,B,TEXT": the text is everything after the second comma, commas and all.
Json replaceArgument(const std::string& text) {
    const std::size_t first = text.find(',');
    const std::size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos)
        throw UsageError("--replace takes A,B,TEXT (the range A to B becomes TEXT).");
    return Json{
        {"text", text.substr(second + 1)},
        {"start", integerArgument("--replace", text.substr(0, first), false)},
        {"end", integerArgument("--replace", text.substr(first + 1, second - first - 1), false)}};
}

TextOptions textOptions(const Arguments& arguments) {
    TextOptions options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--watch")
            options.watch = true;
        else if (option == "--replace" && hasValue)
            options.edit = replaceArgument(arguments[++i]);
        else if (option == "--window" && hasValue)
            options.window = integerArgument(option, arguments[++i], true);
        else
            throw UsageError("text takes a host and --watch, --replace A,B,TEXT, --window ID.");
    }
    if (options.watch && options.edit)
        throw UsageError("text takes either --watch or --replace.");
    return options;
}

void printState(const ControlMessage& message, const Json& hostInfo) {
    if (message.payload.empty()) {
        std::cout << "No text field has the focus." << std::endl;
        if (!accessibleHost(hostInfo))
            std::cout << kNoAccessibility << std::endl;
        return;
    }
    const std::optional<Json> state = parseJsonObject(message.payload.span());
    if (!state)
        throw CommandError("The host's text state is not understood.");
    std::cout << "base " << state->value("base", 0) << ", selection " << state->value("start", 0)
              << "-" << state->value("end", 0) << ": "
              << Json(state->value("text", std::string())).dump() << std::endl;
}

}  // namespace

// The focused text field of the watched window: its text and selection, each
// change with --watch (until Ctrl-C), or --replace a range and show the result.
int textCommand(const Arguments& arguments) {
    const TextOptions options = textOptions(arguments);
    Session session = openSession(arguments.at(0));
    startWatching(session, options.window);
    // The first reading always comes, empty when no field has the focus; the
    // host's next readings, 150 ms apart, may still bring the field in.
    ControlMessage state = awaitMessage(session.connection, msg::kTextState, "the text field");
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (state.payload.empty() && std::chrono::steady_clock::now() < settle) {
        const std::optional<ControlMessage> m =
            nextMessage(session.connection, std::chrono::milliseconds(100));
        if (m && m->type == msg::kTextState)
            state = *m;
    }
    printState(state, session.hostInfo);
    if (options.edit) {
        session.connection.sendMessage(msg::kTextEdit, asBytes(writeJson(*options.edit)));
        awaitHandled(session, "the edit");
        // The field's new state follows with the next reading.
        const std::optional<ControlMessage> changed =
            nextMessage(session.connection, std::chrono::milliseconds(1000));
        if (changed && changed->type == msg::kTextState)
            printState(*changed, session.hostInfo);
    }
    interrupted = 0;
    std::signal(SIGINT, [](int) { interrupted = 1; });
    while (options.watch && !interrupted) {
        const std::optional<ControlMessage> m =
            nextMessage(session.connection, std::chrono::milliseconds(200));
        if (m && m->type == msg::kTextState)
            printState(*m, session.hostInfo);
    }
    std::signal(SIGINT, SIG_DFL);
    session.connection.sendMessage(msg::kStreamStop);
    return 0;
}

}  // namespace qv::device::cli
