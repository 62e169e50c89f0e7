#include <iostream>

#include "device/cli/commands.h"
#include "device/cli/usage.h"

namespace qv::device::cli {

int helpCommand(const Arguments&) {
    std::cout << usageText();
    return 0;
}

int versionCommand(const Arguments&) {
    std::cout << "quorlaven-device " QV_BUILD_VERSION "\n";
    return 0;
}

}  // namespace qv::device::cli
