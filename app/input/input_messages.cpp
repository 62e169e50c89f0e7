#include "app/input/input_messages.h"

#include "protocol/byte_order.h"

namespace qv {

namespace {

constexpr std::size_t kMaxContacts = 10;
constexpr std::size_t kContactSize = 6;
constexpr int kCancel = 3;

int signedByte(std::uint8_t byte) {
    return int(std::int8_t(byte));
}

int signed16(const std::uint8_t* bytes) {
    return int(std::int16_t(readLittleEndian16(bytes)));
}

}  // namespace

std::optional<PointerEvent> decodePointer(ByteSpan p) {
    if (p.size() < 5)
        return std::nullopt;
    return PointerEvent{readLittleEndian16(p.data()), readLittleEndian16(p.data() + 2), p[4]};
}

std::optional<ScrollEvent> decodeScroll(ByteSpan p) {
    if (p.size() < 8)
        return std::nullopt;
    // Bytes 0-3 carry a position that nothing uses.
    return ScrollEvent{signed16(p.data() + 4), signed16(p.data() + 6)};
}

std::optional<KeyEvent> decodeKey(ByteSpan p) {
    if (p.size() < 5)
        return std::nullopt;
    return KeyEvent{readLittleEndian32(p.data()), p[4] != 0};
}

std::optional<PenEvent> decodePen(ByteSpan p) {
    if (p.size() < 10)
        return std::nullopt;
    const std::uint8_t flags = p[9];
    PenEvent pen;
    pen.x = readLittleEndian16(p.data());
    pen.y = readLittleEndian16(p.data() + 2);
    pen.phase = p[4];
    if (flags & 0x02)
        pen.pressure = double(readLittleEndian16(p.data() + 5)) / 65535.0;
    pen.tiltX = signedByte(p[7]);
    pen.tiltY = signedByte(p[8]);
    pen.eraser = (flags & 0x01) != 0;
    return pen;
}

std::optional<TouchEvent> decodeTouch(ByteSpan p) {
    if (p.empty())
        return std::nullopt;
    const std::size_t count = p[0];
    if (count > kMaxContacts || p.size() < 1 + kContactSize * count)
        return std::nullopt;
    TouchEvent touch;
    touch.contacts.reserve(4 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* c = p.data() + 1 + kContactSize * i;
        touch.contacts.push_back(c[0]);
        touch.contacts.push_back(std::min<int>(c[1], kCancel));
        touch.contacts.push_back(readLittleEndian16(c + 2));
        touch.contacts.push_back(readLittleEndian16(c + 4));
    }
    return touch;
}

}  // namespace qv
