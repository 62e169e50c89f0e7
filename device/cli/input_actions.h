#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/control_message.h"

namespace qv::device::cli {

// One input message as the host expects it from a viewer.
struct InputMessage {
    std::uint8_t type = 0;
    Bytes payload;
};

// The messages one by one. Buttons: bit 0 left, bit 1 middle, bit 2 right.
InputMessage pointerMessage(int x, int y, std::uint8_t buttons);
InputMessage keyMessage(std::uint32_t keysym, bool down);
// Wheel units: 40 per notch, positive dy scrolls the content down.
InputMessage scrollMessage(int dx, int dy);

// Turns the input command's options into the messages, in order:
//   --move X,Y      the pointer to (X, Y) of the picture
//   --click [BTN]   press and release left (default), right or middle where
//                   the pointer is
//   --key KEY       press and release one key: a keysym number (65, 0x41)
//                   or a name such as Return, Tab, Escape, BackSpace, Left
//   --type TEXT     each character pressed and released
//   --scroll DX,DY  wheel units (40 per notch; positive DY scrolls down)
// Throws UsageError for anything it cannot read.
std::vector<InputMessage> inputMessages(const std::vector<std::string>& options);

// The keysym a character is sent as: Latin-1 itself, others 0x01000000 + code point.
std::uint32_t keysymOf(char32_t character);

}  // namespace qv::device::cli
