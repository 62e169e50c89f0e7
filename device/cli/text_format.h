#pragma once

#include <string>

namespace qv::device::cli {

// `value` with exactly `decimals` digits after the point.
std::string fixed(double value, int decimals);

}  // namespace qv::device::cli
