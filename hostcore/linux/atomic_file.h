#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace qvhc {

// Replaces the file at path with data, through a new file of its own in
// the same folder (a unique name, created exclusively, without following a
// link), synced and renamed over path: a reader sees the old file or the
// new one, never half of it, and two writers never write into each other's
// temporary file. False, with path untouched, when any step fails.
bool replaceFile(const std::string& path, const char* data, std::size_t size, mode_t mode);

// Holds an exclusive lock on path + ".lock" (created with mode 0644 when
// missing) for its lifetime, so that a read, change and write of path by
// one process is never lost to another doing the same. locked() is false
// when the lock file cannot be opened.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace qvhc
