/*
 * Builds a throwaway tree of XDG folders under /tmp and points the process's environment at it,
 * undoing both on destruction. Every variable change goes through setEnv, which records the
 * previous value before it writes, and the destructor replays that record. The file writers take
 * full paths, so tests combine them with the fixture's folder getters.
 */
#include "xdg_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qvtest {

XdgFixture::XdgFixture() {
    char tmpl[] = "/tmp/qvhcAppsXXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) {
        ADD_FAILURE() << "mkdtemp failed";
        std::abort();
    }
    char resolved[PATH_MAX];
    // Resolved so that paths still match canonical ones where /tmp is a symlink.
    root_ = realpath(made, resolved) ? resolved : made;
    for (const char* dir : {"/home/.local/share/applications", "/usr/local/share/applications",
                            "/usr/share/applications", "/config", "/etc-xdg", "/bin"}) {
        std::filesystem::create_directories(root_ + dir);
    }
    setEnv("HOME", root_ + "/home");
    setEnv("XDG_DATA_HOME", root_ + "/home/.local/share");
    setEnv("XDG_DATA_DIRS", root_ + "/usr/local/share:" + root_ + "/usr/share");
    setEnv("XDG_CONFIG_HOME", root_ + "/config");
    setEnv("XDG_CONFIG_DIRS", root_ + "/etc-xdg");
    setEnv("PATH", root_ + "/bin:/usr/bin:/bin");
    setEnv("XDG_CURRENT_DESKTOP", "GNOME");
    setEnv("LANG", "C");
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY"}) {
        setEnv(name, std::nullopt);
    }
}

XdgFixture::~XdgFixture() {
    // Newest first, because a variable set twice has two records: HOME going from a to b to c
    // saves a, then b, and only undoing b before a ends at a.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void XdgFixture::setEnv(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    // Copied before the change, since setenv may invalidate the pointer from getenv; nullopt marks
    // a variable that was unset.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

void XdgFixture::write(const std::string& path, const std::string& text, mode_t mode) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Gives the exact mode whatever the umask, also when the file already existed.
    chmod(path.c_str(), mode);
}

void XdgFixture::entry(const std::string& dir, const std::string& name, const std::string& keys) {
    write(dir + "/" + name, "[Desktop Entry]\n" + keys);
}

void XdgFixture::program(const std::string& name) const {
    write(bin() + "/" + name, "#!/bin/sh\nexit 0\n", 0755);
}

std::string XdgFixture::lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace qvtest
