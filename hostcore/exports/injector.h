#pragma once

#include <mutex>

#include "input.h"

namespace qvhc::exports {

// The process's one injector, made on first use: devices' input and the
// automation's clicks and keys share it, so the two never interleave half-way
// through a press. Use it only with inputMutex() held.
std::mutex& inputMutex();
Input& injector();

}  // namespace qvhc::exports
