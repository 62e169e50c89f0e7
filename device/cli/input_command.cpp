#include <iostream>

#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/input_actions.h"
#include "device/cli/paired_host_lookup.h"
#include "device/cli/picture_session.h"
#include "device/cli/session.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

// Input counts only from a device that watches the picture: the command
// starts the stream, sends its messages in order, and stops watching once a
// clock probe sent after them has come back (the host handles messages in
// the order they arrive).
int inputCommand(const Arguments& arguments) {
    const std::vector<InputMessage> messages =
        inputMessages(Arguments(arguments.begin() + 1, arguments.end()));
    Session session = openSession(arguments.at(0));
    Json reply;
    try {
        reply = startWatching(session);
    } catch (const CommandError& error) {
        std::cerr << error.what() << " It takes no input then.\n";
        return kExitFailure;
    }
    for (const InputMessage& message : messages)
        session.connection.sendMessage(message.type, message.payload);
    awaitHandled(session, "the input");
    session.connection.sendMessage(msg::kStreamStop);
    std::cout << "Sent " << messages.size() << " input message(s) to " << describeHost(session.host)
              << " (picture " << reply.value("width", 0) << "x" << reply.value("height", 0)
              << ").\n";
    return 0;
}

}  // namespace qv::device::cli
