#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvhc {

// The keys of a desktop entry file's [Desktop Entry] group that the apps
// list and launching use, with string escapes undone and localised keys
// already resolved for the session's language.
class DesktopEntry {
public:
    // Desktop entries are small; anything larger is not one.
    static constexpr size_t kMaxFileSize = 1 << 20;

    // Parses the file's text; nullopt when there is no [Desktop Entry] group.
    // localeSuffixes: the suffixes to try for Name[...] and Icon[...], best first.
    static std::optional<DesktopEntry> parse(std::string_view text,
                                             const std::vector<std::string>& localeSuffixes);

    std::string type;
    std::string name;  // empty when the entry has none
    std::string icon;
    std::string exec;  // string escapes undone; quoting is ExecLine's business
    std::string tryExec;
    std::string path;  // the working folder to start the program in
    bool noDisplay = false;
    bool hidden = false;
    bool terminal = false;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;

    // False when OnlyShowIn names none of the current desktops or NotShowIn
    // names one of them.
    bool showsIn(const std::vector<std::string>& currentDesktops) const;
};

}  // namespace qvhc
