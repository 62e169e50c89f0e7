#include <iostream>
#include <optional>
#include <string>
#include <vector>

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

struct MenuOptions {
    std::optional<std::int64_t> window;
    std::optional<Json> request;  // {"bar":true} or {"x":X,"y":Y}
    std::optional<std::int64_t> pickId;
    std::vector<std::int64_t> pickPath;
};

// "A,B" as two whole numbers.
std::pair<std::int64_t, std::int64_t> pairArgument(const std::string& option,
                                                   const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError(option + " takes X,Y.");
    return {integerArgument(option, text.substr(0, comma), false),
            integerArgument(option, text.substr(comma + 1), false)};
}

// "ID:PATH" with the path's indexes apart by dots or commas ("3:0.2").
void pickArgument(const std::string& text, MenuOptions& options) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size())
        throw UsageError("--pick takes ID:PATH, such as 3:0.2 (menu 3, entry 0, item 2).");
    options.pickId = integerArgument("--pick", text.substr(0, colon), false);
    std::string index;
    for (const char c : text.substr(colon + 1) + ".") {
        if (c == '.' || c == ',') {
            options.pickPath.push_back(integerArgument("--pick", index, false));
            index.clear();
        } else {
            index += c;
        }
    }
}

MenuOptions menuOptions(const Arguments& arguments) {
    MenuOptions options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--bar") {
            options.request = Json{{"bar", true}};
        } else if (option == "--at" && hasValue) {
            const auto [x, y] = pairArgument(option, arguments[++i]);
            options.request = Json{{"x", x}, {"y", y}};
        } else if (option == "--pick" && hasValue) {
            pickArgument(arguments[++i], options);
        } else if (option == "--window" && hasValue) {
            options.window = integerArgument(option, arguments[++i], true);
        } else {
            throw UsageError("menu takes a host and --bar, --at X,Y, --pick ID:PATH, --window ID.");
        }
    }
    if (!options.request && !options.pickId)
        options.request = Json{{"bar", true}};
    return options;
}

std::string describeItem(const Json& item) {
    if (item.value("separator", false))
        return "----";
    std::string line = item.value("title", std::string());
    if (!item.value("enabled", true))
        line = "(disabled) " + line;
    if (item.value("checked", false))
        line = "[x] " + line;
    if (item.contains("items") && item["items"].empty())
        line += " >";
    return line;
}

// The menu as a tree with the path of each item, as --pick takes it.
void printMenu(const Json& menu, const Json& hostInfo) {
    const Json items = menu.value("items", Json::array());
    if (items.empty() || !menu.contains("id")) {
        std::cout << "No menu opened." << std::endl;
        if (!accessibleHost(hostInfo))
            std::cout << kNoAccessibility << std::endl;
        return;
    }
    std::cout << "Menu " << menu["id"].dump() << ":\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::cout << "  " << i << "  " << describeItem(items[i]) << "\n";
        const Json sub = items[i].value("items", Json::array());
        for (std::size_t j = 0; j < sub.size(); ++j)
            std::cout << "    " << i << "." << j << "  " << describeItem(sub[j]) << "\n";
    }
    std::cout << std::flush;
}

}  // namespace

// Opens the watched window's menu bar (or the context menu at a point of the
// picture) and prints it; --pick runs an item of the menu the host handed
// out last.
int menuCommand(const Arguments& arguments) {
    const MenuOptions options = menuOptions(arguments);
    Session session = openSession(arguments.at(0));
    startWatching(session, options.window);
    if (options.request) {
        session.connection.sendMessage(msg::kMenuRequest, asBytes(writeJson(*options.request)));
        const ControlMessage reply =
            awaitMessage(session.connection, msg::kMenuContent, "the menu");
        const std::optional<Json> menu = parseJsonObject(reply.payload.span());
        if (!menu)
            throw CommandError("The host's menu is not understood.");
        printMenu(*menu, session.hostInfo);
    }
    if (options.pickId) {
        session.connection.sendMessage(
            msg::kMenuPick,
            asBytes(writeJson(Json{{"id", *options.pickId}, {"path", options.pickPath}})));
        awaitHandled(session, "the pick");
        std::cout << "Picked from menu " << *options.pickId << "." << std::endl;
    }
    session.connection.sendMessage(msg::kStreamStop);
    return 0;
}

}  // namespace qv::device::cli
