#include "xdg/app_catalog.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "app_list.h"
#include "linux/unique_fd.h"
#include "protocol/utf8_text.h"
#include "xdg/desktop_entry.h"
#include "xdg/exec_line.h"

namespace qvhc {

namespace {

// Deep enough for any real menu layout; a bound all the same, as folders
// can link back to their parents.
constexpr int kMaxDepth = 8;

constexpr std::string_view kSuffix = ".desktop";

struct Candidate {
    std::string id;
    std::string path;
    DesktopEntry entry;
};

std::optional<std::string> readSmallFile(const std::string& path) {
    // O_NONBLOCK: a FIFO named like an entry must not hang the list.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        size_t(st.st_size) > DesktopEntry::kMaxFileSize) {
        return std::nullopt;
    }
    std::string text(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    text.resize(got);
    return text;
}

// Simple per-character lower-casing, the same whatever the host's locale.
// Also yields the UTF-16 form that names are ordered by. text must be
// valid UTF-8.
std::string lowerUtf8(std::string_view text, std::u16string* utf16 = nullptr) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const gunichar c = g_unichar_tolower(g_utf8_get_char(p));
        p = g_utf8_next_char(p);
        char buf[6];
        out.append(buf, size_t(g_unichar_to_utf8(c, buf)));
        if (utf16) {
            if (c >= 0x10000) {
                utf16->push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
                utf16->push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                utf16->push_back(char16_t(c));
            }
        }
    }
    return out;
}

std::string canonical(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        return path;
    }
    std::string out(resolved);
    std::free(resolved);
    return out;
}

class Walker {
public:
    Walker(std::vector<std::string> localeSuffixes, ChangeWatch& watch)
        : suffixes_(std::move(localeSuffixes)), watch_(watch) {}

    // Walks one applications/ folder and its sub-folders in name order.
    void walk(const std::string& dir, const std::string& idPrefix, int depth) {
        // Watched before it is read: what changes from now on is seen.
        watch_.watchFolder(dir);
        struct stat dirStat;
        if (stat(dir.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) {
            return;
        }
        if (!visited_.insert({dirStat.st_dev, dirStat.st_ino}).second) {
            return;
        }
        DIR* d = opendir(dir.c_str());
        if (!d) {
            return;
        }
        std::vector<std::pair<std::string, unsigned char>> names;
        while (const dirent* e = readdir(d)) {
            const std::string_view name = e->d_name;
            if (name != "." && name != "..") {
                names.emplace_back(name, e->d_type);
            }
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const auto& [name, type] : names) {
            const std::string path = dir + "/" + name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0) {
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (depth < kMaxDepth) {
                    walk(path, idPrefix + name + "-", depth + 1);
                }
                continue;
            }
            if (!S_ISREG(st.st_mode) || name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) {
                continue;
            }
            // The first folder in precedence order owns the id, whatever its
            // entry says; a later one with the same id is never read.
            std::string id = idPrefix + name;
            if (!claimed_.insert(id).second) {
                continue;
            }
            // The folder's watch does not see edits of a linked file.
            struct stat link;
            if (type == DT_LNK ||
                (type == DT_UNKNOWN && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))) {
                watch_.watchFile(path);
            }
            const std::optional<std::string> text = readSmallFile(path);
            if (!text) {
                continue;
            }
            if (std::optional<DesktopEntry> entry = DesktopEntry::parse(*text, suffixes_)) {
                candidates_.push_back({std::move(id), path, std::move(*entry)});
            }
        }
    }

    std::vector<Candidate>& candidates() { return candidates_; }

private:
    const std::vector<std::string> suffixes_;
    ChangeWatch& watch_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    std::set<std::string> claimed_;
    std::vector<Candidate> candidates_;
};

// An entry that can be listed, or nullopt.
std::optional<AppCatalog::App> toApp(Candidate& c, const XdgEnvironment& env,
                                     const std::vector<std::string>& desktops) {
    const DesktopEntry& e = c.entry;
    if (e.type != "Application" || e.hidden || e.noDisplay || e.name.empty() ||
        !e.showsIn(desktops)) {
        return std::nullopt;
    }
    // TryExec names a program the entry needs; without it the app is not
    // really installed.
    if (!e.tryExec.empty() && env.findProgram(e.tryExec).empty()) {
        return std::nullopt;
    }
    const std::optional<std::vector<std::string>> argv =
        ExecLine::expand(e.exec, {e.name, e.icon, c.path});
    if (!argv) {
        return std::nullopt;
    }
    AppCatalog::App app;
    app.program = env.findProgram(argv->front());
    // The file a running process of the program shows as its executable,
    // so that its windows carry the same bundle.
    const std::string bundleSource = app.program.empty() ? c.path : canonical(app.program);
    // The document must be valid UTF-8, and file names need not be.
    if (!qv::isValidUtf8(e.name) || !qv::isValidUtf8(c.id) || !qv::isValidUtf8(bundleSource)) {
        return std::nullopt;
    }
    app.bundle = lowerUtf8(bundleSource);
    app.id = std::move(c.id);
    app.entryPath = std::move(c.path);
    app.name = e.name;
    app.icon = e.icon;
    app.exec = e.exec;
    app.workingDir = e.path;
    app.terminal = e.terminal;
    return app;
}

}  // namespace

AppCatalog& AppCatalog::shared() {
    static AppCatalog catalog;
    return catalog;
}

std::shared_ptr<const AppCatalog::Listing> AppCatalog::listing() {
    XdgEnvironment env = XdgEnvironment::current();
    std::lock_guard lock(mutex_);
    if (listing_ && listing_->environment == env && watch_->unchanged()) {
        return listing_;
    }
    watch_ = std::make_unique<ChangeWatch>();
    listing_ = scan(env, *watch_);
    return listing_;
}

std::shared_ptr<const AppCatalog::Listing> AppCatalog::scan(const XdgEnvironment& env,
                                                            ChangeWatch& watch) {
    // Programs are found through PATH: one installed or removed there can
    // change a bundle or the TryExec rule.
    for (const std::string& dir : env.pathDirectories()) {
        watch.watchFolder(dir);
    }
    Walker walker(env.localeSuffixes(), watch);
    for (const std::string& dir : env.dataDirectories()) {
        walker.walk(dir + "/applications", "", 0);
    }

    const std::vector<std::string> desktops = env.currentDesktops();
    struct Sorted {
        std::u16string key;
        std::string lower;
        App app;
    };
    std::vector<Sorted> sorted;
    for (Candidate& c : walker.candidates()) {
        if (std::optional<App> app = toApp(c, env, desktops)) {
            Sorted s;
            s.lower = lowerUtf8(app->name, &s.key);
            s.app = std::move(*app);
            sorted.push_back(std::move(s));
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Sorted& a, const Sorted& b) { return a.key < b.key; });

    auto result = std::make_shared<Listing>();
    result->environment = env;
    std::set<std::string> emitted;
    std::vector<AppListItem> items;
    for (Sorted& s : sorted) {
        const std::string& lower = s.lower;
        if (lower.find("uninstall") != std::string::npos ||
            lower.find("readme") != std::string::npos || lower.find("help") != std::string::npos) {
            continue;
        }
        if (!emitted.insert(lower).second) {
            continue;
        }
        items.push_back({s.app.bundle, s.app.name, s.app.id});
        result->apps.push_back(std::move(s.app));
    }
    result->json = appListJson(items);
    return result;
}

}  // namespace qvhc
