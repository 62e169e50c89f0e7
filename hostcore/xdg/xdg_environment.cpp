#include "xdg/xdg_environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace qvhc {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The base directory rules: relative paths are invalid and ignored.
void addAbsolute(std::vector<std::string>& out, const std::string& dir) {
    if (dir.empty() || dir[0] != '/') {
        return;
    }
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    if (std::find(out.begin(), out.end(), trimmed) == out.end()) {
        out.push_back(trimmed);
    }
}

std::vector<std::string> baseDirectories(const std::string& home, const std::string& homeVar,
                                         const char* homeDefault, const std::string& listVar,
                                         const char* listDefault) {
    std::vector<std::string> dirs;
    if (!homeVar.empty() && homeVar[0] == '/') {
        addAbsolute(dirs, homeVar);
    } else if (!home.empty()) {
        addAbsolute(dirs, home + homeDefault);
    }
    for (const std::string& d : split(listVar.empty() ? listDefault : listVar, ':')) {
        addAbsolute(dirs, d);
    }
    return dirs;
}

// lang_COUNTRY.ENCODING@MODIFIER → the keys to try, best first; the
// encoding never takes part in matching.
void addLocaleVariants(std::vector<std::string>& out, std::string_view locale) {
    std::string_view modifier;
    if (size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (size_t dot = locale.find('.'); dot != std::string_view::npos) {
        locale = locale.substr(0, dot);
    }
    std::string_view lang = locale;
    std::string_view country;
    if (size_t underscore = locale.find('_'); underscore != std::string_view::npos) {
        lang = locale.substr(0, underscore);
        country = locale.substr(underscore + 1);
    }
    if (lang.empty()) {
        return;
    }
    const std::string base(lang);
    std::vector<std::string> variants;
    if (!country.empty() && !modifier.empty()) {
        variants.push_back(base + "_" + std::string(country) + "@" + std::string(modifier));
    }
    if (!country.empty()) {
        variants.push_back(base + "_" + std::string(country));
    }
    if (!modifier.empty()) {
        variants.push_back(base + "@" + std::string(modifier));
    }
    variants.push_back(base);
    for (std::string& v : variants) {
        if (std::find(out.begin(), out.end(), v) == out.end()) {
            out.push_back(std::move(v));
        }
    }
}

bool isCLocale(std::string_view locale) {
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

XdgEnvironment XdgEnvironment::current() {
    XdgEnvironment e;
    e.home_ = env("HOME");
    if (e.home_.empty()) {
        // A session started without HOME still has a home folder.
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
            e.home_ = pw->pw_dir;
        }
    }
    e.dataHome_ = env("XDG_DATA_HOME");
    e.dataDirs_ = env("XDG_DATA_DIRS");
    e.configHome_ = env("XDG_CONFIG_HOME");
    e.configDirs_ = env("XDG_CONFIG_DIRS");
    e.path_ = env("PATH");
    e.currentDesktop_ = env("XDG_CURRENT_DESKTOP");
    e.lcAll_ = env("LC_ALL");
    e.lcMessages_ = env("LC_MESSAGES");
    e.lang_ = env("LANG");
    e.language_ = env("LANGUAGE");
    return e;
}

std::vector<std::string> XdgEnvironment::dataDirectories() const {
    return baseDirectories(home_, dataHome_, "/.local/share", dataDirs_,
                           "/usr/local/share:/usr/share");
}

std::vector<std::string> XdgEnvironment::configDirectories() const {
    return baseDirectories(home_, configHome_, "/.config", configDirs_, "/etc/xdg");
}

std::vector<std::string> XdgEnvironment::pathDirectories() const {
    std::vector<std::string> dirs;
    for (const std::string& d : split(path_, ':')) {
        addAbsolute(dirs, d);
    }
    return dirs;
}

std::string XdgEnvironment::findProgram(const std::string& name) const {
    auto executable = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               access(path.c_str(), X_OK) == 0;
    };
    if (name.empty()) {
        return "";
    }
    if (name.find('/') != std::string::npos) {
        // A relative path would depend on the host's own working folder.
        return name[0] == '/' && executable(name) ? name : "";
    }
    for (const std::string& dir : pathDirectories()) {
        std::string candidate = dir + "/" + name;
        if (executable(candidate)) {
            return candidate;
        }
    }
    return "";
}

std::vector<std::string> XdgEnvironment::currentDesktops() const {
    std::vector<std::string> desktops;
    if (currentDesktop_.empty()) {
        return desktops;
    }
    for (std::string& d : split(currentDesktop_, ':')) {
        if (!d.empty()) {
            desktops.push_back(std::move(d));
        }
    }
    return desktops;
}

std::vector<std::string> XdgEnvironment::localeSuffixes() const {
    const std::string& messages = !lcAll_.empty()        ? lcAll_
                                  : !lcMessages_.empty() ? lcMessages_
                                                         : lang_;
    std::vector<std::string> suffixes;
    if (isCLocale(messages)) {
        return suffixes;
    }
    if (!language_.empty()) {
        for (const std::string& l : split(language_, ':')) {
            if (!isCLocale(l)) {
                addLocaleVariants(suffixes, l);
            }
        }
    }
    addLocaleVariants(suffixes, messages);
    return suffixes;
}

}  // namespace qvhc
