#pragma once

#include "protocol/bytes.h"

namespace qv {

// Whether a device's audio request lists Opus among the codecs it decodes.
// Anything else, an empty or unreadable payload included, asks for PCM.
bool asksForOpus(ByteSpan payload);

}  // namespace qv
