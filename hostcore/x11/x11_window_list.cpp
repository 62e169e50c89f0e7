#include "x11/x11_window_list.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "x11/x11_connection.h"

namespace qvhc {

namespace {

constexpr int32_t kMinWidth = 120;
constexpr int32_t kMinHeight = 80;

// The program a process runs, from /proc; empty when it cannot be read
// (gone, or another user's).
std::string imagePath(int64_t pid) {
    if (pid <= 0) {
        return {};
    }
    char path[PATH_MAX + 1] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), path, PATH_MAX);
    if (n <= 0) {
        return {};
    }
    std::string out(path, size_t(n));
    // A program replaced on disk while it runs (an update) is still itself.
    const std::string deleted = " (deleted)";
    if (out.size() > deleted.size() &&
        out.compare(out.size() - deleted.size(), deleted.size(), deleted) == 0) {
        out.resize(out.size() - deleted.size());
    }
    return out;
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, HOST_NAME_MAX) != 0) {
        return {};
    }
    return name;
}

}  // namespace

std::vector<WindowEntry> X11WindowList::windows() {
    auto connection = x11::Connection::open();
    if (!connection) {
        return {};
    }
    x11::Ewmh ewmh(connection->display());
    return windows(ewmh, getpid(), hostName());
}

std::vector<WindowEntry> X11WindowList::windows(x11::Ewmh& ewmh, int64_t ownPid,
                                                const std::string& ownHost) {
    // The first type a window names that we know decides; a window without
    // one is normal (or a dialog when it has an owner).
    const Atom shown[] = {ewmh.atom("_NET_WM_WINDOW_TYPE_NORMAL"),
                          ewmh.atom("_NET_WM_WINDOW_TYPE_DIALOG")};
    const Atom hidden[] = {ewmh.atom("_NET_WM_WINDOW_TYPE_DESKTOP"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_DOCK"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_TOOLBAR"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_MENU"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_UTILITY"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_SPLASH"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_TOOLTIP"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_COMBO"),
                           ewmh.atom("_NET_WM_WINDOW_TYPE_DND")};
    auto listedType = [&](Window w) {
        for (const Atom type : ewmh.windowTypes(w)) {
            if (std::find(std::begin(shown), std::end(shown), type) != std::end(shown)) {
                return true;
            }
            if (std::find(std::begin(hidden), std::end(hidden), type) != std::end(hidden)) {
                return false;
            }
        }
        return true;
    };

    std::vector<WindowEntry> list;
    const std::vector<Window> stacking = ewmh.clientsBottomToTop();
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const Window w = *it;
        // Owned windows (dialogs of another window) go with their owner; a
        // group's transient names the root instead.
        const Window owner = ewmh.transientFor(w);
        if (owner != None && owner != ewmh.root()) {
            continue;
        }
        if (!listedType(w) || ewmh.hasState(w, ewmh.netWmStateSkipTaskbar())) {
            continue;
        }
        const bool minimized = ewmh.minimized(w);
        // Neither on the screen nor minimised: withdrawn, or on another
        // desktop.
        if (!minimized && !ewmh.viewable(w)) {
            continue;
        }
        std::string title = validUtf8(ewmh.title(w), kMaxTitle);
        if (title.empty()) {
            continue;
        }
        if (!minimized) {
            const std::optional<x11::Rect> frame = ewmh.visibleFrame(w);
            if (!frame || frame->width < kMinWidth || frame->height < kMinHeight) {
                continue;
            }
        }
        // A pid means something only on the machine that wrote it.
        const int64_t pid = ewmh.pid(w);
        const std::string machine = ewmh.clientMachine(w);
        const bool local = machine.empty() || machine == ownHost;
        if (local && pid == ownPid) {
            continue;
        }
        WindowEntry entry;
        entry.id = int64_t(w);
        entry.pid = pid;
        entry.title = std::move(title);
        entry.minimized = minimized;
        const std::string image = local ? imagePath(pid) : std::string();
        if (image.empty()) {
            entry.app = entry.title;
        } else {
            // The program's own name for itself (WM_CLASS), as its version
            // resource would give it elsewhere; else its file name.
            const std::string declared = validUtf8(ewmh.resourceClass(w));
            entry.app =
                declared.size() > 1 ? declared : validUtf8(image.substr(image.rfind('/') + 1));
        }
        // The same key the app list gives the program, so that a window
        // finds its app and icon.
        entry.bundle = validUtf8(lowered(image));
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace qvhc
