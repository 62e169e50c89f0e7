#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/bytes.h"

namespace qv {

// The input messages a viewer sends, decoded. All integers little-endian;
// bytes after the layout are ignored. Each decoder gives nothing for a
// payload too short for its layout.

struct PointerEvent {
    int x = 0;
    int y = 0;
    int buttons = 0;  // bit 0 left, 1 middle, 2 right, 3 wheel-up, 4 wheel-down
};

struct ScrollEvent {
    int dx = 0;
    int dy = 0;
};

struct KeyEvent {
    std::uint32_t keyCode = 0;  // an X11 keysym
    bool down = false;
};

struct PenEvent {
    int x = 0;
    int y = 0;
    int phase = 0;
    double pressure = -1.0;  // 0..1, or -1 when the device sent none
    int tiltX = 0;
    int tiltY = 0;
    bool eraser = false;
};

struct TouchEvent {
    // Groups of four: id, phase (above 3 passed as 3, cancel), x, y.
    std::vector<std::int32_t> contacts;
};

std::optional<PointerEvent> decodePointer(ByteSpan payload);
std::optional<ScrollEvent> decodeScroll(ByteSpan payload);
std::optional<KeyEvent> decodeKey(ByteSpan payload);
std::optional<PenEvent> decodePen(ByteSpan payload);
// Also nothing for a count above 10.
std::optional<TouchEvent> decodeTouch(ByteSpan payload);

}  // namespace qv
