#include <filesystem>
#include <iostream>

#include "device/cli/commands.h"
#include "device/cli/paired_host_lookup.h"
#include "device/config_files.h"
#include "device/paired_hosts.h"

namespace qv::device::cli {

int forgetCommand(const Arguments& arguments) {
    const std::filesystem::path dir = deviceConfigDir();
    FolderLock lock(dir);
    PairedHosts store = PairedHosts::load(dir);
    const PairedHost host = resolvePairedHost(store, arguments.at(0)).first;
    store.remove(host.id);
    store.save();
    std::cout << "Forgot " << describeHost(host)
              << ". The host lists this device until it is removed there too.\n";
    return 0;
}

}  // namespace qv::device::cli
