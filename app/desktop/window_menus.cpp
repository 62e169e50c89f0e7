#include "app/desktop/window_menus.h"

#include <limits>
#include <vector>

#include "app/connection/control_connection.h"
#include "app/native/host_core.h"
#include "app/stream/stream_controller.h"
#include "protocol/message_type.h"

namespace qv {

namespace {

// An integer that fits an int32; none for anything else (a float, a text,
// out of range).
std::optional<std::int32_t> asInt32(const Json& value) {
    if (!value.is_number_integer())
        return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        return std::int32_t(v);
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(v);
}

std::optional<std::int32_t> int32Member(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? std::nullopt : asInt32(*it);
}

const std::string kEmptyMenu = R"({"items":[]})";

}  // namespace

void WindowMenus::handleRequest(ControlConnection& connection, const ControlMessage& message) {
    if (!stream_.isViewer(connection))
        return;
    reply(connection.shared_from_this(), callFor(message));
}

std::optional<WindowMenus::MenuCall> WindowMenus::callFor(const ControlMessage& message) const {
    const std::optional<Json> request = parseJsonObject(message.payload.span());
    if (!request)
        return std::nullopt;
    const auto bar = request->find("bar");
    if (bar != request->end() && bar->is_boolean() && bar->get<bool>())
        return MenuCall{0, 0, 0, 0, 1};
    const std::optional<RunningPicture>& picture = stream_.runningPicture();
    const std::optional<std::int32_t> x = int32Member(*request, "x");
    const std::optional<std::int32_t> y = int32Member(*request, "y");
    if (!picture || !x || !y)
        return std::nullopt;
    return MenuCall{*x, *y, picture->width, picture->height, 0};
}

QCoro::Task<> WindowMenus::reply(std::shared_ptr<ControlConnection> connection,
                                 std::optional<MenuCall> call) {
    const std::shared_ptr<bool> alive = alive_;
    std::optional<QString> text;
    if (call)
        text =
            co_await core_.desktop().menu(call->x, call->y, call->width, call->height, call->bar);
    if (!*alive)
        co_return;
    std::optional<Json> menu;
    if (text)
        menu = parseJsonObject(asBytes(text->toStdString()));
    connection->send(msg::kMenuContent, asBytes(menu ? writeJson(*menu) : kEmptyMenu));
}

void WindowMenus::handlePick(ControlConnection& connection, const ControlMessage& message) {
    if (!stream_.isViewer(connection))
        return;
    const std::optional<Json> pick = parseJsonObject(message.payload.span());
    if (!pick)
        return;
    const std::optional<std::int32_t> id = int32Member(*pick, "id");
    const auto path = pick->find("path");
    if (!id || path == pick->end() || !path->is_array())
        return;
    std::vector<std::int32_t> indexes;
    indexes.reserve(path->size());
    for (const Json& index : *path) {
        const std::optional<std::int32_t> value = asInt32(index);
        if (!value)
            return;
        indexes.push_back(*value);
    }
    core_.desktop().menuPick(*id, indexes);
}

}  // namespace qv
