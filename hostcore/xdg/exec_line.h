#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvhc {

// A desktop entry's Exec value turned into an argument vector for exec,
// never into text for a shell: quoting is undone here, and every field code
// becomes whole arguments of its own, so neither the entry's name nor its
// path can split into more arguments or be read as shell syntax.
class ExecLine {
public:
    struct Fields {
        std::string name;       // %c
        std::string icon;       // %i, as --icon ICON
        std::string entryPath;  // %k
    };

    // exec has its string escapes undone already (DesktopEntry). No files
    // or URLs are ever passed, so %f %F %u %U vanish, as do the deprecated
    // %d %D %n %N %v %m. nullopt for a malformed line: an unterminated
    // quote, an unknown field code, or no program.
    static std::optional<std::vector<std::string>> expand(std::string_view exec,
                                                          const Fields& fields);
};

}  // namespace qvhc
