#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::device::cli {

// What follows the command's name on the command line.
using Arguments = std::vector<std::string>;

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr std::size_t kAnyCount = std::numeric_limits<std::size_t>::max();

// One line of the command table (command_table.cpp).
struct Command {
    std::string_view name;
    // How many arguments it takes; any other count shows the usage.
    std::size_t minArguments;
    std::size_t maxArguments;
    int (*run)(const Arguments& arguments);
    // Its lines in the usage text; empty for aliases and help.
    std::string_view usage;
};

// Every command, in the order the usage text lists them.
std::span<const Command> commandTable();

// The command called `name` when it takes `arguments` arguments; nothing
// for an unknown name or a count it does not take.
const Command* findCommand(std::string_view name, std::size_t arguments);
// The command called `name`, whatever it takes; nothing for an unknown name.
const Command* commandNamed(std::string_view name);

}  // namespace qv::device::cli
