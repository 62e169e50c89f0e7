#pragma once

#include <cstdint>
#include <string>

#include "device/endpoint.h"

// Reading the values on the command line.
namespace qv::device::cli {

// HOST[:PORT]; throws CommandError for anything else.
Endpoint endpointArgument(const std::string& text);

// The whole of `text` as a whole number (above zero when `positive`); throws
// UsageError naming `option` for anything else.
std::int64_t integerArgument(const std::string& option, const std::string& text, bool positive);

}  // namespace qv::device::cli
