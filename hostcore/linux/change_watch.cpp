#include "linux/change_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qvhc {

namespace {

constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

ChangeWatch::ChangeWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    changed_ = !fd_.valid();
}

void ChangeWatch::watchFolder(const std::string& path) {
    if (changed_) {
        return;
    }
    if (inotify_add_watch(fd_.get(), path.c_str(), kFolderEvents | IN_ONLYDIR) >= 0) {
        return;
    }
    if (errno == ENOTDIR) {
        watchFile(path);  // not a folder after all; its replacement by one is a change
        return;
    }
    if (errno != ENOENT || path.empty() || path[0] != '/') {
        changed_ = true;
        return;
    }
    // Missing: watch the nearest parent that exists for it being made. Made
    // in between, it is a change already.
    std::string parent = path;
    while (true) {
        const size_t slash = parent.find_last_of('/');
        parent.resize(slash == 0 ? 1 : slash);
        if (inotify_add_watch(fd_.get(), parent.c_str(), kParentEvents | IN_ONLYDIR) >= 0) {
            break;
        }
        if (errno != ENOENT || parent == "/") {
            changed_ = true;
            return;
        }
    }
    if (exists(path)) {
        changed_ = true;
    }
}

void ChangeWatch::watchFile(const std::string& path) {
    if (!changed_ && inotify_add_watch(fd_.get(), path.c_str(), kFileEvents) < 0) {
        changed_ = true;
    }
}

bool ChangeWatch::unchanged() {
    if (changed_) {
        return false;
    }
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = read(fd_.get(), buffer, sizeof buffer);
    if (!(n < 0 && errno == EAGAIN)) {
        changed_ = true;  // events, or a read that tells nothing for sure
    }
    return !changed_;
}

}  // namespace qvhc
