#pragma once

#include <optional>
#include <vector>

#include "protocol/json_util.h"

namespace qv {

// The displays a viewer can switch between, placed relative to the reference
// display (the primary one), with the running display as "active". Nothing
// when there is no choice to offer: fewer than two usable displays.
std::optional<Json> buildDisplayList(const std::vector<Json>& displays, std::optional<int> active);

}  // namespace qv
