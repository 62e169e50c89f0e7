#include "xdg/icon_renderer.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

namespace qvhc {

namespace {

struct ObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, ObjectUnref>;

struct KeyFileFree {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};

// Every error is only the reason for "no icon".
struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
};

// Icon values often carry the file's extension, which a theme name never has.
std::string withoutImageExtension(std::string name) {
    for (const char* ext : {".png", ".svg", ".svgz", ".xpm"}) {
        const std::string_view e = ext;
        if (name.size() > e.size() && name.ends_with(e)) {
            name.resize(name.size() - e.size());
            break;
        }
    }
    return name;
}

// Decoded by the loader named for the file's extension: gdk-pixbuf would
// otherwise guess the format through the shared MIME database, which GLib
// finds only once per process and only under the data folders it saw first.
const char* loaderFor(std::string_view path) {
    static const std::pair<std::string_view, const char*> kTypes[] = {
        {".png", "png"},   {".svg", "svg"}, {".svgz", "svg"}, {".xpm", "xpm"}, {".jpg", "jpeg"},
        {".jpeg", "jpeg"}, {".ico", "ico"}, {".bmp", "bmp"},  {".gif", "gif"},
    };
    for (const auto& [ext, type] : kTypes) {
        if (path.size() > ext.size() &&
            g_ascii_strcasecmp(std::string(path.substr(path.size() - ext.size())).c_str(),
                               std::string(ext).c_str()) == 0) {
            return type;
        }
    }
    return nullptr;
}

// Asks the loader for the icon size before it decodes, so that SVG is
// rasterised at 48 pixels rather than scaled afterwards.
void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const double f =
        std::min(double(IconRenderer::kSize) / width, double(IconRenderer::kSize) / height);
    gdk_pixbuf_loader_set_size(loader, std::max(1, int(width * f + 0.5)),
                               std::max(1, int(height * f + 0.5)));
}

PixbufPtr loadFile(const std::string& path) {
    // Icons are small; a huge file is not one and is not read.
    constexpr gsize kMaxIconFile = 16u << 20;
    gchar* data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) {
        return nullptr;
    }
    std::unique_ptr<gchar, decltype(&g_free)> owned(data, &g_free);
    if (length == 0 || length > kMaxIconFile) {
        return nullptr;
    }
    const char* type = loaderFor(path);
    ErrorSlot err;
    std::unique_ptr<GdkPixbufLoader, ObjectUnref> loader(
        type ? gdk_pixbuf_loader_new_with_type(type, &err.error) : gdk_pixbuf_loader_new());
    if (!loader) {
        return nullptr;
    }
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), nullptr);
    const bool written = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(owned.get()), length, &err.error);
    // Closed in every case: an unclosed loader complains when freed.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &err.error : nullptr);
    if (!written || !closed) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return PixbufPtr(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

// Scales the picture so that its longer side is 48 pixels and centres it
// on a transparent 48x48 canvas: every icon comes out the same size,
// whatever its own size and shape.
PixbufPtr fitToSquare(GdkPixbuf* source) {
    const int size = IconRenderer::kSize;
    int w = gdk_pixbuf_get_width(source);
    int h = gdk_pixbuf_get_height(source);
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    PixbufPtr scaled;
    if (std::max(w, h) != size) {
        const double f = std::min(double(size) / w, double(size) / h);
        w = std::clamp(int(w * f + 0.5), 1, size);
        h = std::clamp(int(h * f + 0.5), 1, size);
        scaled.reset(gdk_pixbuf_scale_simple(source, w, h, GDK_INTERP_BILINEAR));
        if (!scaled) {
            return nullptr;
        }
        source = scaled.get();
    }
    PixbufPtr canvas(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
    if (!canvas) {
        return nullptr;
    }
    gdk_pixbuf_fill(canvas.get(), 0);
    gdk_pixbuf_copy_area(source, 0, 0, w, h, canvas.get(), (size - w) / 2, (size - h) / 2);
    return canvas;
}

std::vector<uint8_t> encodePng(GdkPixbuf* pixbuf) {
    gchar* buffer = nullptr;
    gsize length = 0;
    ErrorSlot err;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &err.error, nullptr)) {
        return {};
    }
    std::vector<uint8_t> png(reinterpret_cast<uint8_t*>(buffer),
                             reinterpret_cast<uint8_t*>(buffer) + length);
    g_free(buffer);
    return png;
}

}  // namespace

IconRenderer& IconRenderer::shared() {
    // Never destroyed: the theme may still be in use by a caller's thread
    // while the process exits.
    static IconRenderer* renderer = new IconRenderer;
    return *renderer;
}

IconRenderer::~IconRenderer() {
    if (theme_) {
        g_object_unref(theme_);
    }
}

std::string IconRenderer::themeName(const XdgEnvironment& env) {
    // The user's file comes first among the configuration folders, so the
    // first one that names a theme is the one GTK programs use.
    for (const std::string& dir : env.configDirectories()) {
        const std::string file = dir + "/gtk-3.0/settings.ini";
        std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
        if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) {
            continue;
        }
        gchar* name = g_key_file_get_string(keys.get(), "Settings", "gtk-icon-theme-name", nullptr);
        std::string result = name ? name : "";
        g_free(name);
        if (!result.empty()) {
            return result;
        }
    }
    return "Adwaita";
}

GtkIconTheme* IconRenderer::theme(const XdgEnvironment& env) {
    // The freedesktop.org icon theme search path, built from this
    // session's variables rather than GLib's, which it reads only once per process.
    std::vector<std::string> searchPath;
    if (!env.home().empty()) {
        searchPath.push_back(env.home() + "/.icons");
    }
    const std::vector<std::string> dataDirs = env.dataDirectories();
    for (const std::string& dir : dataDirs) {
        searchPath.push_back(dir + "/icons");
    }
    for (const std::string& dir : dataDirs) {
        searchPath.push_back(dir + "/pixmaps");
    }
    const std::string name = themeName(env);
    if (theme_ && searchPath == searchPath_ && name == themeName_) {
        return theme_;
    }
    GtkIconTheme* theme = gtk_icon_theme_new();
    if (!theme) {
        return nullptr;
    }
    std::vector<const gchar*> paths;
    for (const std::string& p : searchPath) {
        paths.push_back(p.c_str());
    }
    gtk_icon_theme_set_search_path(theme, paths.data(), gint(paths.size()));
    // A theme that is not installed falls back to hicolor inside GTK.
    gtk_icon_theme_set_custom_theme(theme, name.c_str());
    if (theme_) {
        g_object_unref(theme_);
    }
    theme_ = theme;
    searchPath_ = std::move(searchPath);
    themeName_ = name;
    return theme_;
}

std::vector<uint8_t> IconRenderer::render(const std::string& icon, const XdgEnvironment& env) {
    if (icon.empty()) {
        return {};
    }
    PixbufPtr loaded;
    if (icon.front() == '/') {
        loaded = loadFile(icon);
    } else if (icon.find('/') != std::string::npos) {
        return {};  // neither a theme name nor an absolute path
    } else {
        const std::string name = withoutImageExtension(icon);
        std::lock_guard lock(mutex_);
        GtkIconTheme* t = theme(env);
        if (!t) {
            return {};
        }
        // Only the lookup is GTK's; the file is decoded below like any other.
        std::unique_ptr<GtkIconInfo, ObjectUnref> info(
            gtk_icon_theme_lookup_icon(t, name.c_str(), kSize, GTK_ICON_LOOKUP_FORCE_SIZE));
        if (!info) {
            return {};
        }
        if (const gchar* file = gtk_icon_info_get_filename(info.get())) {
            loaded = loadFile(file);
        }
    }
    if (!loaded) {
        return {};
    }
    PixbufPtr square = fitToSquare(loaded.get());
    return square ? encodePng(square.get()) : std::vector<uint8_t>{};
}

}  // namespace qvhc
