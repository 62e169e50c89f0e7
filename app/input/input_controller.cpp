#include "app/input/input_controller.h"

#include "app/input/input_messages.h"
#include "app/native/input_binding.h"
#include "app/stream/stream_controller.h"

namespace qv {

void InputController::handlePointer(ControlConnection& connection, const ControlMessage& message) {
    const std::optional<PointerEvent> pointer = decodePointer(message.payload.span());
    const auto& picture = stream_.runningPicture();
    if (!pointer || !picture)
        return;
    input_.pointer(pointer->x, pointer->y, pointer->buttons, picture->width, picture->height);
    held(connection).pointer(*pointer, {picture->width, picture->height});
}

void InputController::handleScroll(ControlConnection&, const ControlMessage& message) {
    if (const std::optional<ScrollEvent> scroll = decodeScroll(message.payload.span()))
        input_.scroll(scroll->dx, scroll->dy);
}

void InputController::handleKey(ControlConnection& connection, const ControlMessage& message) {
    if (const std::optional<KeyEvent> key = decodeKey(message.payload.span())) {
        input_.key(int(key->keyCode), key->down);
        held(connection).key(*key);
    }
}

void InputController::handlePen(ControlConnection& connection, const ControlMessage& message) {
    const std::optional<PenEvent> pen = decodePen(message.payload.span());
    const auto& picture = stream_.runningPicture();
    if (!pen || !picture)
        return;
    input_.pen(pen->x, pen->y, pen->phase, pen->pressure, pen->tiltX, pen->tiltY, pen->eraser,
               picture->width, picture->height);
    held(connection).pen(*pen, {picture->width, picture->height});
}

void InputController::handleTouch(ControlConnection& connection, const ControlMessage& message) {
    const std::optional<TouchEvent> touch = decodeTouch(message.payload.span());
    const auto& picture = stream_.runningPicture();
    if (!touch || !picture)
        return;
    input_.touch(touch->contacts, picture->width, picture->height);
    held(connection).touch(*touch, {picture->width, picture->height});
}

void InputController::leave(ControlConnection& connection) {
    const auto leaving = held_.find(&connection);
    if (leaving == held_.end())
        return;
    const HeldInput gone = std::move(leaving->second);
    held_.erase(leaving);
    if (gone.empty())
        return;
    std::vector<const HeldInput*> others;
    for (const auto& [_, stays] : held_)
        others.push_back(&stays);
    const HeldInput::Release release = gone.release(others);
    for (std::uint32_t key : release.keys)
        input_.key(int(key), false);
    if (const auto& b = release.buttons)
        input_.pointer(b->event.x, b->event.y, b->event.buttons, b->picture.width,
                       b->picture.height);
    if (const auto& pen = release.penUp) {
        input_.pen(pen->x, pen->y, pen->phase, pen->pressure, pen->tiltX, pen->tiltY, pen->eraser,
                   release.penPicture.width, release.penPicture.height);
    }
    if (!release.touchCancels.empty()) {
        input_.touch(release.touchCancels, release.touchPicture.width, release.touchPicture.height);
    }
}

}  // namespace qv
