#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/json_util.h"

namespace qv {

// Helpers for the exports that fill a caller's buffer with JSON.

// A zeroed buffer; HostCoreError when it cannot be allocated.
Bytes allocateZeroed(std::size_t size);

// The bytes of a JSON result that the library wrote, when its result says so.
inline ByteSpan written(const Bytes& buffer, std::int32_t result) {
    return ByteSpan(buffer).first(std::size_t(result));
}

// A JSON array whose elements are all objects; nothing otherwise.
std::optional<std::vector<Json>> parseObjectArray(ByteSpan text);

}  // namespace qv
