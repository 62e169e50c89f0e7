#pragma once

#include <QtGlobal>

namespace qv {

// Lets a TCP socket report room to write only while fewer than `bytes` are
// still unsent in the kernel.
void limitUnsentBytes(qintptr socket, int bytes);

}  // namespace qv
