#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "linux/change_watch.h"
#include "xdg/xdg_environment.h"

namespace qvhc {

// The session's launchable apps from its XDG desktop entries: every
// applications/ folder of the data directories, sub-folders giving
// desktop-file ids (sub/foo.desktop is sub-foo.desktop) and the first
// folder in precedence order owning an id, so that a user's own copy
// overrides, or with Hidden=true removes, the system's. Entries that are not
// applications, are hidden, NoDisplay, meant for other desktops, whose
// TryExec program is missing or whose Exec cannot be parsed are left out.
// The rest is sorted by lower-cased name, names containing "uninstall",
// "readme" or "help" are dropped, and of equal lower-cased names only the
// first stays.
//
// A listing is kept and handed out again while the environment is the same
// and nothing changed in the folders, entry files and PATH folders it was
// built from (ChangeWatch).
class AppCatalog {
public:
    struct App {
        std::string id;         // the desktop-file id: what launching names
        std::string entryPath;  // the desktop entry file
        std::string name;       // localised
        std::string icon;
        std::string exec;
        std::string workingDir;
        // The Exec program found through PATH; empty when it is not installed.
        std::string program;
        // Lower case: the program with symbolic links resolved, else the
        // entry file.
        std::string bundle;
        bool terminal = false;
    };

    struct Listing {
        XdgEnvironment environment;
        std::vector<App> apps;  // in list order
        std::string json;       // the apps list document
    };

    static AppCatalog& shared();

    // The current listing; rebuilt only when something it came from changed.
    std::shared_ptr<const Listing> listing();

private:
    static std::shared_ptr<const Listing> scan(const XdgEnvironment& env, ChangeWatch& watch);

    std::mutex mutex_;
    std::unique_ptr<ChangeWatch> watch_;
    std::shared_ptr<const Listing> listing_;
};

}  // namespace qvhc
