#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "xdg/xdg_environment.h"

typedef struct _GtkIconTheme GtkIconTheme;

namespace qvhc {

// A desktop entry's Icon value as a 48x48 PNG: an absolute path is loaded as
// it is; a name goes through the freedesktop icon theme lookup of the
// user's theme, falling back to hicolor. SVG icons are rasterised at the
// size.
//
// GTK 3's GtkIconTheme does the lookup and gdk-pixbuf (with librsvg's
// loader) the decoding, scaling and PNG encoding: the theme rules (index
// files, sizes and thresholds, inheritance, the icon caches) and SVG are
// far too large to write again, and neither needs a display, so this runs
// on a headless host too. GTK itself is never initialised.
class IconRenderer {
public:
    static constexpr int kSize = 48;

    static IconRenderer& shared();

    IconRenderer() = default;
    ~IconRenderer();
    IconRenderer(const IconRenderer&) = delete;
    IconRenderer& operator=(const IconRenderer&) = delete;

    // The PNG bytes; empty when there is no such icon or it cannot be read.
    std::vector<uint8_t> render(const std::string& icon, const XdgEnvironment& env);

    // The theme the user chose for GTK programs (settings.ini), else GTK's
    // own default.
    static std::string themeName(const XdgEnvironment& env);

private:
    // The icon theme for one search path and theme name, kept between calls:
    // loading a theme's index is the slow part, and GtkIconTheme rescans
    // its folders by itself when they change.
    GtkIconTheme* theme(const XdgEnvironment& env);

    std::mutex mutex_;  // GtkIconTheme is not thread-safe
    GtkIconTheme* theme_ = nullptr;
    std::vector<std::string> searchPath_;
    std::string themeName_;
};

}  // namespace qvhc
