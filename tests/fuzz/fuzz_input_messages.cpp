// The viewer's input messages: each decoder refuses exactly the payloads too
// short for its layout, and what it yields stays inside the ranges its callers
// rely on when they drive the desktop.
#include <cstddef>
#include <cstdint>

#include "app/input/input_messages.h"
#include "fuzz_check.h"

using namespace qv;

// Feeds the same bytes to five independent decoders, so one input tests every layout. Each block
// first compares acceptance with the payload's length, then checks the decoded fields. That order
// matters: the raw bytes read again for comparison are within the payload only because the length
// check has already passed. The length tests are lower bounds, so trailing bytes do not cause a
// refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteSpan payload(data, size);

    const auto pointer = decodePointer(payload);
    QV_FUZZ_CHECK(pointer.has_value() == (size >= 5));
    if (pointer) {
        QV_FUZZ_CHECK(pointer->x >= 0 && pointer->x <= 0xFFFF);
        QV_FUZZ_CHECK(pointer->y >= 0 && pointer->y <= 0xFFFF);
        QV_FUZZ_CHECK(pointer->buttons >= 0 && pointer->buttons <= 0xFF);
    }

    const auto scroll = decodeScroll(payload);
    QV_FUZZ_CHECK(scroll.has_value() == (size >= 8));
    if (scroll) {
        // Scroll deltas are signed, with the full 16-bit range including -32768.
        QV_FUZZ_CHECK(scroll->dx >= -32768 && scroll->dx <= 32767);
        QV_FUZZ_CHECK(scroll->dy >= -32768 && scroll->dy <= 32767);
    }

    const auto key = decodeKey(payload);
    QV_FUZZ_CHECK(key.has_value() == (size >= 5));
    // Any nonzero byte means down, not just 1.
    if (key)
        QV_FUZZ_CHECK(key->down == (data[4] != 0));

    const auto pen = decodePen(payload);
    QV_FUZZ_CHECK(pen.has_value() == (size >= 10));
    if (pen) {
        QV_FUZZ_CHECK(pen->x >= 0 && pen->x <= 0xFFFF && pen->y >= 0 && pen->y <= 0xFFFF);
        QV_FUZZ_CHECK(pen->phase >= 0 && pen->phase <= 0xFF);
        // Exactly -1 means "no pressure" downstream, so nothing may land near it.
        if (data[9] & 0x02)
            QV_FUZZ_CHECK(pen->pressure >= 0.0 && pen->pressure <= 1.0);
        else
            QV_FUZZ_CHECK(pen->pressure == -1.0);
        QV_FUZZ_CHECK(pen->tiltX >= -128 && pen->tiltX <= 127);
        QV_FUZZ_CHECK(pen->tiltY >= -128 && pen->tiltY <= 127);
        // The eraser bit is independent of the pressure bit, so 0x03 sets both.
        QV_FUZZ_CHECK(pen->eraser == ((data[9] & 0x01) != 0));
    }

    const auto touch = decodeTouch(payload);
    // The size test must come before data[0] is read. A count of 2 needs 1 + 12 = 13 bytes, and a
    // count of 0 is accepted with one byte.
    const bool touchFits = size >= 1 && data[0] <= 10 && size >= 1 + 6 * std::size_t{data[0]};
    QV_FUZZ_CHECK(touch.has_value() == touchFits);
    if (touch) {
        // Contacts are flattened to four values each, so 2 contacts give 8 values and the maximum
        // of 10 gives 40.
        QV_FUZZ_CHECK(touch->contacts.size() == 4 * std::size_t{data[0]});
        QV_FUZZ_CHECK(touch->contacts.size() <= 40);
        // Steps one contact at a time; each of its four values has its own range, the second being
        // the narrowest at 0 to 3.
        for (std::size_t i = 0; i < touch->contacts.size(); i += 4) {
            QV_FUZZ_CHECK(touch->contacts[i] >= 0 && touch->contacts[i] <= 0xFF);
            QV_FUZZ_CHECK(touch->contacts[i + 1] >= 0 && touch->contacts[i + 1] <= 3);
            QV_FUZZ_CHECK(touch->contacts[i + 2] >= 0 && touch->contacts[i + 2] <= 0xFFFF);
            QV_FUZZ_CHECK(touch->contacts[i + 3] >= 0 && touch->contacts[i + 3] <= 0xFFFF);
        }
    }
    return 0;
}
