#include "service/update_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>

#include "linux/unique_fd.h"
#include "protocol/base64.h"
#include "protocol/hashes.h"
#include "protocol/hex.h"
#include "protocol/p256.h"
#include "service/service_layout.h"

#if !defined(QV_UPDATE_PUBLIC_KEY) || !defined(QV_BUILD_NUMBER)
#error "QV_UPDATE_PUBLIC_KEY and QV_BUILD_NUMBER come from the build's settings"
#endif

namespace qvsvc {
namespace {

// A decimal build number of at most 18 digits, nothing else.
bool parseBuild(const std::string& text, std::int64_t& build) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return std::from_chars(text.data(), text.data() + text.size(), build).ec == std::errc();
}

// Whether users other than root could replace what the path leads to: every
// folder from / down must be root's, a real folder (no link), and closed to
// others' writes, or sticky like /tmp, where nobody may move root's entries.
bool onlyRootCanChange(const std::string& folder) {
    if (folder.empty() || folder[0] != '/') {
        return false;
    }
    std::vector<std::string> paths{"/"};
    for (std::size_t at = folder.find('/', 1); at != std::string::npos;
         at = folder.find('/', at + 1)) {
        paths.push_back(folder.substr(0, at));
    }
    paths.push_back(folder);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        struct stat info {};
        if (::lstat(paths[i].c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0) {
            return false;
        }
        const bool last = i + 1 == paths.size();
        if ((info.st_mode & 022) != 0 && (last || (info.st_mode & S_ISVTX) == 0)) {
            return false;
        }
    }
    return true;
}

// The copy in root's folder, removed when it goes out of scope.
class PackageCopy {
public:
    explicit PackageCopy(std::string path) : path_(std::move(path)) {}
    ~PackageCopy() { ::unlink(path_.c_str()); }
    PackageCopy(const PackageCopy&) = delete;
    PackageCopy& operator=(const PackageCopy&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Copies a regular file of at most maxSize bytes (no link, FIFO or device:
// it is opened without following a link and without blocking) and returns
// the SHA-256 of what was written, empty when anything failed.
std::string copyAndHash(const std::string& source, const std::string& target,
                        std::int64_t maxSize) {
    const qvhc::UniqueFd in(
        ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!in.valid() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < 1 || info.st_size > maxSize) {
        return {};
    }
    const qvhc::UniqueFd out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.valid() || ::fchmod(out.get(), 0644) != 0) {
        return {};
    }
    qv::Sha256 digest;
    std::int64_t total = 0;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        // The file may grow while it is read; the cap holds for what is read.
        total += n;
        if (n < 0 || total > maxSize ||
            ::write(out.get(), buffer.data(), static_cast<std::size_t>(n)) != n) {
            return {};
        }
        digest.update(qv::ByteSpan(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (::fsync(out.get()) != 0) {
        return {};
    }
    return qv::toHex(digest.finish());
}

}  // namespace

UpdateInstall UpdateInstall::forThisBuild(const ServiceLayout& layout) {
    Settings settings;
    settings.folder = layout.updateDir;
    if (auto key = qv::base64Decode(QV_UPDATE_PUBLIC_KEY)) {
        settings.verificationKey = std::move(*key);
    }
    settings.installedBuild = QV_BUILD_NUMBER;
    // A changed configuration file of the machine's (the PAM stack) is kept
    // without a question nobody could answer.
    settings.command = {"/usr/bin/apt-get",
                        "install",
                        "-y",
                        "-o",
                        "Dpkg::Options::=--force-confdef",
                        "-o",
                        "Dpkg::Options::=--force-confold"};
    return UpdateInstall(std::move(settings));
}

int UpdateInstall::run(const std::vector<std::string>& arguments) const {
    if (arguments.size() != 4) {
        return kBadArguments;
    }
    const std::string& package = arguments[0];
    const std::string& sha256 = arguments[2];
    std::int64_t build = 0;
    const auto signature = qv::base64Decode(arguments[3]);
    if (!parseBuild(arguments[1], build) || !qv::isSha256Text(sha256) || !signature) {
        return kBadArguments;
    }
    // What the publisher signed, for a build after this one; a build without
    // a key installs nothing.
    if (build <= settings_.installedBuild || !qv::isValidP256PublicKey(settings_.verificationKey) ||
        !qv::ecdsaP256Verify(settings_.verificationKey, qv::updateStatement(build, sha256),
                             *signature)) {
        return kRefused;
    }
    ::mkdir(settings_.folder.c_str(), 0755);
    if (!onlyRootCanChange(settings_.folder)) {
        return kRefused;
    }
    const PackageCopy copy(settings_.folder + "/quorlaven-host-update-" + std::to_string(build) +
                           "-" + std::to_string(::getpid()) + ".deb");
    if (copyAndHash(package, copy.path(), settings_.maxSize) != sha256) {
        return kRefused;
    }
    return runCommand(copy.path()) == 0 ? kInstalled : kInstallFailed;
}

int UpdateInstall::runCommand(const std::string& package) const {
    std::vector<std::string> words = settings_.command;
    words.push_back(package);
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    // A fixed environment: nothing of the caller's reaches the installer.
    std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                frontend = "DEBIAN_FRONTEND=noninteractive";
    char* envp[] = {path.data(), frontend.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace qvsvc
