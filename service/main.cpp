// quorlaven_host_service: the lock-screen service. The first argument picks
// the role; it prints nothing, its exit code is its answer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "service/installer.h"
#include "service/lock_screen_log.h"
#include "service/service_layout.h"
#include "service/service_supervisor.h"
#include "service/session_helper.h"
#include "service/update_install.h"

int main(int argc, char** argv) {
    const qvsvc::ServiceLayout layout = qvsvc::ServiceLayout::fromEnvironment();
    const char* role = argc > 1 ? argv[1] : "";
    qvsvc::Installer installer(layout);
    if (std::strcmp(role, "--install") == 0) {
        return installer.install();
    }
    if (std::strcmp(role, "--uninstall") == 0) {
        return installer.uninstall();
    }
    if (std::strcmp(role, "--admin-control") == 0) {
        return installer.setAdminControl(argc > 2 ? argv[2] : nullptr);
    }
    if (std::strcmp(role, "--install-update") == 0) {
        return qvsvc::UpdateInstall::forThisBuild(layout).run(
            std::vector<std::string>(argv + 2, argv + argc));
    }
    qvsvc::LockScreenLog log = qvsvc::LockScreenLog::forThisProgram(layout);
    if (std::strcmp(role, "--helper") == 0) {
        const char* session = std::getenv("XDG_SESSION_ID");
        qvsvc::SessionHelper helper(layout, session ? session : "", argc > 2 ? argv[2] : "", log);
        helper.run();
        return 1;
    }
    // The service role belongs to systemd, which names every service run it
    // starts; started by hand the program refuses.
    const char* invocation = std::getenv("INVOCATION_ID");
    if (!invocation || !*invocation) {
        return 1;
    }
    return qvsvc::ServiceSupervisor(layout, log).run();
}
