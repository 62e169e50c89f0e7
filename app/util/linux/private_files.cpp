#include "app/util/linux/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>

#include <cerrno>

namespace qv {

namespace {

// Creates the folder and its missing parents as 0700; existing ones are
// left as they are (they may be the user's, like ~/.config).
bool createMissing(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !createMissing(path.left(slash)))
        return false;
    // mkdir applies the umask, which can only narrow 0700.
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool makePrivateFolder(const QString& path) {
    if (!createMissing(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

bool makePrivateFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return narrowed;
}

}  // namespace qv
