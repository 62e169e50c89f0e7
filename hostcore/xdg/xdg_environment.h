#pragma once

#include <string>
#include <vector>

namespace qvhc {

// The variables of the user's session that decide which desktop entries
// exist, what they are called and where programs and icons are found. Read
// afresh on every call so that the lists follow the session; two snapshots
// compare equal when nothing that matters changed.
class XdgEnvironment {
public:
    static XdgEnvironment current();

    // $XDG_DATA_HOME (default ~/.local/share), then $XDG_DATA_DIRS (default
    // /usr/local/share:/usr/share), in precedence order, without repeats.
    std::vector<std::string> dataDirectories() const;
    // $XDG_CONFIG_HOME (default ~/.config), then $XDG_CONFIG_DIRS (default /etc/xdg).
    std::vector<std::string> configDirectories() const;
    // The absolute folders of $PATH. Empty and relative parts would make the
    // launched program depend on the host's working folder, so they count for nothing.
    std::vector<std::string> pathDirectories() const;
    // The executable file a program name stands for: an absolute path as it
    // is, a bare name through pathDirectories(); empty when there is none.
    std::string findProgram(const std::string& name) const;
    // $XDG_CURRENT_DESKTOP split at colons.
    std::vector<std::string> currentDesktops() const;
    // The locale suffixes to try for a localised key, best first:
    // lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang for each
    // language of $LANGUAGE and then of the message locale (LC_ALL,
    // LC_MESSAGES, LANG). Empty in the C locale, where $LANGUAGE is ignored.
    std::vector<std::string> localeSuffixes() const;
    const std::string& home() const { return home_; }

    bool operator==(const XdgEnvironment&) const = default;

private:
    std::string home_;
    std::string dataHome_;
    std::string dataDirs_;
    std::string configHome_;
    std::string configDirs_;
    std::string path_;
    std::string currentDesktop_;
    std::string lcAll_;
    std::string lcMessages_;
    std::string lang_;
    std::string language_;
};

}  // namespace qvhc
