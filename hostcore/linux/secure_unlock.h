#pragma once

#include <cstdint>
#include <vector>

namespace qvhc {

// Hands a password (UTF-16LE bytes) to the lock-screen helper of this
// session over a fresh connection. 1 sent; -1 the listener is not root's;
// -2 sending failed, or no connection without a system error (no service);
// -2 - errno when connecting failed.
int32_t sendUnlock(const std::vector<uint8_t>& password);

}  // namespace qvhc
