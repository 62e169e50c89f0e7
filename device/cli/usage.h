#pragma once

#include <string>

namespace qv::device::cli {

// The whole usage text: every command's lines from the table between a
// heading and the notes on hosts and files.
std::string usageText();

}  // namespace qv::device::cli
