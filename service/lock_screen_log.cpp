#include "service/lock_screen_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "service/service_layout.h"

namespace qvsvc {

LockScreenLog::LockScreenLog(std::string file, bool enabled, Clock clock)
    : file_(std::move(file)), enabled_(enabled), clock_(std::move(clock)) {}

LockScreenLog LockScreenLog::forThisProgram(const ServiceLayout& layout) {
    const std::string self = ownExecutable();
    const bool installed =
        !self.empty() && folderOf(self) + "/" + ServiceLayout::kProgramName == layout.installedProgram();
    return LockScreenLog(layout.logFile(), installed);
}

int64_t LockScreenLog::wallMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string LockScreenLog::ascii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte >= 0x20 && byte < 0x7f ? c : '?');
    }
    return out;
}

void LockScreenLog::write(const char* format, ...) {
    if (!enabled_) {
        return;
    }
    const int64_t ms = clock_();
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm local{};
    localtime_r(&seconds, &local);

    char line[kLineSize];
    int used = std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min,
                             local.tm_sec, static_cast<int>(ms % 1000));
    va_list arguments;
    va_start(arguments, format);
    // The text is cut so that the line with its CR LF fits the 256 bytes.
    const std::size_t room = kLineSize - 2 - static_cast<std::size_t>(used);
    const int wanted = std::vsnprintf(line + used, room + 1, format, arguments);
    va_end(arguments);
    if (wanted < 0) {
        return;
    }
    used += std::min(wanted, static_cast<int>(room));
    line[used++] = '\r';
    line[used++] = '\n';

    std::lock_guard lock(mutex_);
    // Never through a link: the folder is root's, but a planted link must not
    // make root append to another file.
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > kResetSize) {
        // The full file becomes the previous one (".1", replacing the one
        // before), so that starting afresh loses no recent line.
        ::close(fd);
        (void)!::rename(file_.c_str(), (file_ + ".1").c_str());
        fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
    }
    if (S_ISREG(info.st_mode)) {
        ::fchmod(fd, 0600);
        if (::lseek(fd, 0, SEEK_END) >= 0) {
            (void)!::write(fd, line, static_cast<std::size_t>(used));
        }
    }
    ::close(fd);
}

}  // namespace qvsvc
