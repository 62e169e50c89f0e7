#include "device/cli/picture_session.h"

#include "device/cli/await_message.h"
#include "device/cli/errors.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

Json startWatching(Session& session, std::optional<std::int64_t> window) {
    const Json request = window ? Json{{"window", *window}} : Json::object();
    session.connection.sendMessage(msg::kStreamStart, asBytes(writeJson(request)));
    const ControlMessage started =
        awaitMessage(session.connection, msg::kStreamStarted, "the picture");
    const std::optional<Json> reply = parseJsonObject(started.payload.span());
    if (!reply || reply->contains("error"))
        throw CommandError("The host shows no picture" +
                           (reply ? ": " + reply->value("error", std::string()) : std::string()) +
                           ".");
    if (window && reply->value("window", Json()) != Json(*window))
        throw CommandError("The host does not show window " + std::to_string(*window) + ".");
    return *reply;
}

void awaitHandled(Session& session, const char* what) {
    session.connection.sendMessage(msg::kClockProbe, Bytes(8, 0));
    awaitMessage(session.connection, msg::kClockReply, what);
}

}  // namespace qv::device::cli
