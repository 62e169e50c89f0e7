#pragma once

#include <string>

#include "linux/unique_fd.h"

namespace qvhc {

// Tells whether anything in a set of folders and files changed since they
// were put under watch (inotify). Watching starts before the caller reads
// them, so a change made while or after they are read is never missed, and
// no file-time heuristics are needed. When a watch cannot be set (no
// inotify, too many watches) it reports a change every time: callers then
// always read afresh, which is slower but never stale.
class ChangeWatch {
public:
    ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // A folder's entries: added, removed, renamed, written or changed
    // attributes. A folder that does not exist is watched for by its
    // nearest existing parent.
    void watchFolder(const std::string& path);
    // One file (through a symbolic link, the file it leads to).
    void watchFile(const std::string& path);

    // True while every watch is in place and nothing was reported.
    bool unchanged();

private:
    UniqueFd fd_;
    bool changed_ = false;
};

}  // namespace qvhc
