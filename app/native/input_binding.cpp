#include "app/native/input_binding.h"

namespace qv {

void InputBinding::pointer(int x, int y, int buttons, int width, int height) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_pointer))
        fn(x, y, buttons, width, height);
}

void InputBinding::scroll(int dx, int dy) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_scroll))
        fn(dx, dy);
}

void InputBinding::key(int keyCode, bool down) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_key))
        fn(keyCode, down ? 1 : 0);
}

void InputBinding::pen(int x, int y, int phase, double pressure, int tiltX, int tiltY, bool eraser,
                       int width, int height) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_pen))
        fn(x, y, phase, pressure, tiltX, tiltY, eraser ? 1 : 0, width, height);
}

void InputBinding::touch(std::span<const std::int32_t> contacts, int width, int height) {
    if (const auto fn = QVHC_EXPORT_OF(library_, qvhc_touch))
        fn(contacts.data(), std::int32_t(contacts.size() / 4), width, height);
}

bool InputBinding::touchAvailable() {
    if (!library_.hasExport("qvhc_touch_available"))
        return false;
    return QVHC_EXPORT_OF(library_, qvhc_touch_available)() == 1;
}

}  // namespace qv
