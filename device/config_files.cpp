#include "device/config_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "device/unique_fd.h"

namespace qv::device {

namespace fs = std::filesystem;

namespace {

std::runtime_error fileError(const std::string& what, const fs::path& path, int error = errno) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Closes the descriptor and removes the temporary file unless it was renamed.
struct TempFile {
    UniqueFd fd;
    std::string path;
    bool renamed = false;
    ~TempFile() {
        fd.reset();
        if (!renamed && !path.empty())
            ::unlink(path.c_str());
    }
};

}  // namespace

fs::path deviceConfigDir() {
    if (std::string home = environment("QUORLAVEN_DEVICE_HOME"); !home.empty())
        return home;
    if (std::string config = environment("XDG_CONFIG_HOME"); !config.empty())
        return fs::path(config) / "quorlaven-device";
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    if (home.empty())
        throw std::runtime_error("cannot find a home folder; set QUORLAVEN_DEVICE_HOME");
    return fs::path(home) / ".config" / "quorlaven-device";
}

void ensurePrivateDir(const fs::path& dir) {
    if (dir.has_parent_path()) {
        std::error_code error;
        fs::create_directories(dir.parent_path(), error);
        if (error)
            throw std::runtime_error("cannot create " + dir.parent_path().string() + ": " +
                                     error.message());
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw fileError("cannot create", dir);
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0)
        throw fileError("cannot open", dir);
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error(dir.string() + " is not a folder");
}

void writePrivateFile(const fs::path& file, std::string_view text) {
    TempFile temp;
    temp.path = file.string() + ".tmp-XXXXXX";
    // mkstemp creates the file with mode 0600, so the content is never
    // readable by others, not even briefly.
    temp.fd.reset(::mkstemp(temp.path.data()));
    if (!temp.fd.valid()) {
        temp.path.clear();
        throw fileError("cannot write", file);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(temp.fd.get(), text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fileError("cannot write", file);
        }
        written += std::size_t(n);
    }
    if (::fchmod(temp.fd.get(), 0600) != 0 || ::fsync(temp.fd.get()) != 0)
        throw fileError("cannot write", file);
    if (temp.fd.close() != 0)
        throw fileError("cannot write", file);
    if (::rename(temp.path.c_str(), file.c_str()) != 0)
        throw fileError("cannot replace", file);
    temp.renamed = true;
    // Make the rename itself durable.
    if (const UniqueFd dirFd(::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        dirFd.valid())
        ::fsync(dirFd.get());
}

std::optional<std::string> readFileIfExists(const fs::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return std::nullopt;
        throw fileError("cannot read", file);
    }
    std::string text;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fileError("cannot read", file);
        }
        if (n == 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    return text;
}

FolderLock::FolderLock(const fs::path& dir) {
    const fs::path path = dir / ".lock";
    fd_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd_.valid())
        throw fileError("cannot open", path);
    int rc;
    do {
        rc = ::flock(fd_.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw fileError("cannot lock", path);
}

}  // namespace qv::device
