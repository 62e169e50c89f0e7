#include "device/cli/usage.h"

#include "device/cli/command.h"

namespace qv::device::cli {

std::string usageText() {
    std::string text = "Usage: quorlaven-device COMMAND\n\n";
    for (const Command& command : commandTable())
        text += command.usage;
    text +=
        "\n"
        "HOST is a name or an address; write an IPv6 address with a port as [addr]:port.\n"
        "The default port is 47800. Files live in $QUORLAVEN_DEVICE_HOME, else\n"
        "$XDG_CONFIG_HOME/quorlaven-device, else ~/.config/quorlaven-device.\n";
    return text;
}

std::string commandUsage(const Command& command) {
    return "Usage: quorlaven-device COMMAND\n\n" + std::string(command.usage);
}

}  // namespace qv::device::cli
