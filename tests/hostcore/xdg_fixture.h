#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// A private XDG tree in a temporary folder, with the session's variables
// pointed at it for the fixture's lifetime (restored afterwards): HOME,
// XDG_DATA_HOME, XDG_DATA_DIRS (local, then system), XDG_CONFIG_HOME,
// XDG_CONFIG_DIRS, PATH (the tree's bin/ first), XDG_CURRENT_DESKTOP=GNOME
// and the C locale. DISPLAY and WAYLAND_DISPLAY are unset: nothing here may
// need a display.
class XdgFixture {
public:
    XdgFixture();
    ~XdgFixture();
    XdgFixture(const XdgFixture&) = delete;
    XdgFixture& operator=(const XdgFixture&) = delete;

    // Canonical, with upper-case letters in it.
    const std::string& root() const { return root_; }
    std::string userApps() const { return root_ + "/home/.local/share/applications"; }
    std::string localApps() const { return root_ + "/usr/local/share/applications"; }
    std::string systemApps() const { return root_ + "/usr/share/applications"; }
    std::string systemIcons() const { return root_ + "/usr/share/icons"; }
    std::string bin() const { return root_ + "/bin"; }

    // Writes a file, making its folders.
    static void write(const std::string& path, const std::string& text, mode_t mode = 0644);
    // A desktop entry: "[Desktop Entry]\n" + keys.
    static void entry(const std::string& dir, const std::string& name, const std::string& keys);
    // An executable that does nothing, in bin/.
    void program(const std::string& name) const;

    void setEnv(const char* name, const std::optional<std::string>& value);

    static std::string lower(std::string text);

private:
    std::string root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qvtest
