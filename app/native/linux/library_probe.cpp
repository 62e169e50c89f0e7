#include "app/native/linux/library_probe.h"

#include <dlfcn.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <thread>

namespace qv {

LibraryProbe LibraryProbe::run(const QString& path, std::chrono::milliseconds limit) {
    // Prepared before the fork: the child only loads and ends.
    const QByteArray file = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child < 0)
        return {Outcome::Fails, QString::fromLocal8Bit(::strerror(errno))};
    if (child == 0) {
        void* handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        ::_exit(handle ? 0 : 1);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return {Outcome::Hung, {}};
    }
    if (ended < 0)
        return {Outcome::Fails, QString::fromLocal8Bit(::strerror(errno))};
    if (WIFSIGNALED(status))
        return {Outcome::Crashed, QString::fromLocal8Bit(::sigdescr_np(WTERMSIG(status)))};
    return {WEXITSTATUS(status) == 0 ? Outcome::Loads : Outcome::Fails, {}};
}

}  // namespace qv
