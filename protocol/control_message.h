#pragma once

#include <cstdint>

#include "protocol/bytes.h"

namespace qv {

// One decrypted message of an established connection: a type byte and its payload.
struct ControlMessage {
    std::uint8_t type = 0;
    SharedBytes payload;
};

}  // namespace qv
