#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "device/unique_fd.h"

// The device's own folder of small JSON files. It holds a signing key and
// paired secrets, so the folder is private to the user and every file is
// replaced atomically: a crash mid-write never leaves half a file behind.
namespace qv::device {

// $QUORLAVEN_DEVICE_HOME, else $XDG_CONFIG_HOME/quorlaven-device, else
// ~/.config/quorlaven-device. Throws std::runtime_error when none can be found.
std::filesystem::path deviceConfigDir();

// Creates the folder (mode 0700) and any missing parents. An existing folder
// is left as it is.
void ensurePrivateDir(const std::filesystem::path& dir);

// Writes through a temporary file in the same folder, then renames it over
// `file`, so readers see the old or the new content. The file's mode is 0600.
void writePrivateFile(const std::filesystem::path& file, std::string_view text);

// The whole file; nothing when it does not exist. Other errors throw.
std::optional<std::string> readFileIfExists(const std::filesystem::path& file);

// An exclusive advisory lock on the folder, held for a read-modify-write so
// two commands running at once do not lose each other's changes.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& dir);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    UniqueFd fd_;  // closing it releases the lock
};

}  // namespace qv::device
