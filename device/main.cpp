// quorlaven-device: pairs this machine with Quorlaven hosts on the local
// network and reconnects to them, as a phone would. Each command lives in a
// file of its own under cli/ and has a line in cli/command_table.cpp.

#include <exception>
#include <iostream>

#include "device/cli/command.h"
#include "device/cli/errors.h"
#include "device/cli/usage.h"

namespace {

using namespace qv::device::cli;

bool asksForHelp(const Arguments& args) {
    return args.size() >= 2 && (args[1] == "--help" || args[1] == "-h");
}

int run(const Arguments& args) {
    // `view --help`: that command's lines, without contacting anyone.
    if (asksForHelp(args)) {
        const Command* named = commandNamed(args.front());
        if (named && !named->usage.empty()) {
            std::cout << commandUsage(*named);
            return 0;
        }
    }
    const Command* command = args.empty() ? nullptr : findCommand(args.front(), args.size() - 1);
    if (!command) {
        std::cerr << usageText();
        return kExitUsage;
    }
    try {
        return command->run(Arguments(args.begin() + 1, args.end()));
    } catch (const UsageError& e) {
        std::cerr << e.what() << " See `quorlaven-device help`.\n";
        return kExitUsage;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(Arguments(argv + 1, argv + argc));
    } catch (const std::exception&) {
        return reportFailure();
    }
}
