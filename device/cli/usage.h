#pragma once

#include <string>

namespace qv::device::cli {

// The whole usage text: every command's lines from the table between a
// heading and the notes on hosts and files.
std::string usageText();

struct Command;
// One command's lines of the usage text, under the same heading; for
// `quorlaven-device COMMAND --help`.
std::string commandUsage(const Command& command);

}  // namespace qv::device::cli
