#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "protocol/bytes.h"

namespace qv {

// An unlock request carries the PIN or password as UTF-8 text of this many bytes at most.
inline constexpr std::size_t kMaxUnlockPayload = 256;

// The text of an unlock request: nothing for an empty or oversized payload;
// malformed sequences become replacement characters rather than a refusal.
// The caller wipes both the payload and the text once used.
std::optional<QString> decodeUnlockText(ByteSpan payload);

}  // namespace qv
