#include "app/desktop/window_menus.h"

#include "app/connection/control_connection.h"
#include "app/desktop/desktop_messages.h"
#include "app/native/host_core.h"
#include "app/stream/stream_controller.h"
#include "protocol/message_type.h"

namespace qv {

namespace {

const std::string kEmptyMenu = R"({"items":[]})";

}  // namespace

void WindowMenus::handleRequest(ControlConnection& connection, const ControlMessage& message) {
    if (!stream_.isViewer(connection))
        return;
    if (!reading_.insert(&connection).second) {
        connection.send(msg::kMenuContent, asBytes(kEmptyMenu));
        return;
    }
    reply(connection.shared_from_this(), callFor(message));
}

std::optional<WindowMenus::MenuCall> WindowMenus::callFor(const ControlMessage& message) const {
    const std::optional<MenuRequest> request = decodeMenuRequest(message.payload.span());
    if (!request)
        return std::nullopt;
    if (request->bar)
        return MenuCall{0, 0, 0, 0, 1};
    const std::optional<RunningPicture>& picture = stream_.runningPicture();
    if (!picture)
        return std::nullopt;
    return MenuCall{request->x, request->y, picture->width, picture->height, 0};
}

QCoro::Task<> WindowMenus::reply(std::shared_ptr<ControlConnection> connection,
                                 std::optional<MenuCall> call) {
    const std::shared_ptr<bool> alive = alive_;
    std::optional<QString> text;
    try {
        if (call)
            text = co_await core_.desktop().menu(call->x, call->y, call->width, call->height,
                                                 call->bar);
    } catch (const HostCoreError&) {
        // A library without the menu export: the device still gets its answer.
    }
    if (!*alive)
        co_return;
    reading_.erase(connection.get());
    std::optional<Json> menu;
    if (text)
        menu = parseJsonObject(asBytes(text->toStdString()));
    connection->send(msg::kMenuContent, asBytes(menu ? writeJson(*menu) : kEmptyMenu));
}

void WindowMenus::handlePick(ControlConnection& connection, const ControlMessage& message) {
    if (!stream_.isViewer(connection))
        return;
    const std::optional<MenuPick> pick = decodeMenuPick(message.payload.span());
    if (pick)
        core_.desktop().menuPick(pick->id, pick->path);
}

}  // namespace qv
