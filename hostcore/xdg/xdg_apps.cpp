#include "xdg/xdg_apps.h"

#include "linux/detached_process.h"
#include "xdg/app_catalog.h"
#include "xdg/exec_line.h"
#include "xdg/icon_renderer.h"

namespace qvhc {

std::string XdgApps::listJson() {
    return AppCatalog::shared().listing()->json;
}

std::vector<uint8_t> XdgApps::icon(std::string_view bundle) {
    const auto listing = AppCatalog::shared().listing();
    for (const AppCatalog::App& app : listing->apps) {
        if (app.bundle == bundle) {
            return IconRenderer::shared().render(app.icon, listing->environment);
        }
    }
    return {};
}

bool XdgApps::launch(std::string_view launch) {
    const auto listing = AppCatalog::shared().listing();
    const XdgEnvironment& env = listing->environment;
    for (const AppCatalog::App& app : listing->apps) {
        if (app.id != launch) {
            continue;
        }
        std::optional<std::vector<std::string>> argv =
            ExecLine::expand(app.exec, {app.name, app.icon, app.entryPath});
        if (!argv || app.program.empty()) {
            return false;
        }
        std::string program = app.program;
        if (app.terminal) {
            // Debian's choice of terminal, which takes -e and the program's
            // own arguments, as xterm does.
            program = env.findProgram("x-terminal-emulator");
            if (program.empty()) {
                return false;
            }
            argv->insert(argv->begin(), {"x-terminal-emulator", "-e"});
        }
        // Programs started from a desktop menu start in the home folder
        // unless their entry names another.
        const std::string& workingDir = app.workingDir.empty() ? env.home() : app.workingDir;
        return DetachedProcess::start(program, *argv, workingDir);
    }
    return false;
}

}  // namespace qvhc
