#include "app/input/input_controller.h"

#include "app/input/input_messages.h"
#include "app/native/input_binding.h"
#include "app/stream/stream_controller.h"

namespace qv {

void InputController::handlePointer(ControlConnection&, const ControlMessage& message) {
    const std::optional<PointerEvent> pointer = decodePointer(message.payload.span());
    const auto& picture = stream_.runningPicture();
    if (!pointer || !picture)
        return;
    input_.pointer(pointer->x, pointer->y, pointer->buttons, picture->width, picture->height);
}

void InputController::handleScroll(ControlConnection&, const ControlMessage& message) {
    if (const std::optional<ScrollEvent> scroll = decodeScroll(message.payload.span()))
        input_.scroll(scroll->dx, scroll->dy);
}

void InputController::handleKey(ControlConnection&, const ControlMessage& message) {
    if (const std::optional<KeyEvent> key = decodeKey(message.payload.span()))
        input_.key(int(key->keyCode), key->down);
}

void InputController::handlePen(ControlConnection&, const ControlMessage& message) {
    const std::optional<PenEvent> pen = decodePen(message.payload.span());
    const auto& picture = stream_.runningPicture();
    if (!pen || !picture)
        return;
    input_.pen(pen->x, pen->y, pen->phase, pen->pressure, pen->tiltX, pen->tiltY, pen->eraser,
               picture->width, picture->height);
}

void InputController::handleTouch(ControlConnection&, const ControlMessage& message) {
    const std::optional<TouchEvent> touch = decodeTouch(message.payload.span());
    const auto& picture = stream_.runningPicture();
    if (!touch || !picture)
        return;
    input_.touch(touch->contacts, picture->width, picture->height);
}

}  // namespace qv
