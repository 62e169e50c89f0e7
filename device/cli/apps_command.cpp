#include <algorithm>
#include <iostream>

#include "device/cli/await_message.h"
#include "device/cli/commands.h"
#include "device/cli/errors.h"
#include "device/cli/session.h"
#include "protocol/json_util.h"
#include "protocol/message_type.h"

namespace qv::device::cli {

// The host's apps, as the app list shows them; with --launch, starts the one
// with that bundle (the host starts only apps of its own list).
int appsCommand(const Arguments& arguments) {
    std::string launch;
    if (arguments.size() == 3 && arguments[1] == "--launch")
        launch = arguments[2];
    else if (arguments.size() != 1)
        throw UsageError("apps takes a host and, optionally, --launch BUNDLE.");
    Session session = openSession(arguments.at(0));
    session.connection.sendMessage(msg::kAppsSubscribe, Bytes{1});
    const ControlMessage reply = awaitMessage(session.connection, msg::kAppList, "the app list");
    const std::optional<Json> list = parseJsonObject(reply.payload.span());
    if (!list || !list->contains("apps") || !(*list)["apps"].is_array())
        throw CommandError("The host's app list is not understood.");
    if (launch.empty()) {
        for (const Json& app : (*list)["apps"]) {
            std::cout << app.value("name", std::string("?")) << "  (" << app.value("bundle", "")
                      << ")"
                      << (list->value("icons", Json::object()).contains(app.value("bundle", ""))
                              ? "  [icon]"
                              : "")
                      << "\n";
        }
        std::cout << (*list)["apps"].size() << " app(s)." << std::endl;
    } else {
        // The host ignores a bundle that is not in its list without a word,
        // so say it here rather than claim a start.
        const Json& apps = (*list)["apps"];
        if (std::none_of(apps.begin(), apps.end(),
                         [&](const Json& app) { return app.value("bundle", "") == launch; }))
            throw CommandError(launch + " is not one of the host's apps; \"apps HOST\" lists "
                                        "them, each with its bundle in parentheses.");
        session.connection.sendMessage(msg::kAppLaunch, asBytes(std::string_view(launch)));
        // A clock probe after it comes back once the host has handled the launch.
        session.connection.sendMessage(msg::kClockProbe, Bytes(8, 0));
        awaitMessage(session.connection, msg::kClockReply, "the launch");
        std::cout << "Asked the host to start " << launch << "." << std::endl;
    }
    session.connection.sendMessage(msg::kAppsSubscribe, Bytes{0});
    return 0;
}

}  // namespace qv::device::cli
