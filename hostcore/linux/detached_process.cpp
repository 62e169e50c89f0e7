#include "linux/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "linux/unique_fd.h"

extern char** environ;

namespace qvhc {

namespace {

// Everything the children run is async-signal-safe: the host has threads,
// and after fork only such calls are allowed. All memory is prepared before.
[[noreturn]] void runGrandchild(const char* program, char* const* argv, char* const* envp,
                                const char* workingDir, int errorFd, int fdLimit) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across exec; the program gets the defaults.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) {
            sigaction(s, &dfl, nullptr);
        }
    }
    setsid();
    int err = 0;
    // Without O_CLOEXEC: should it land on 0, 1 or 2 itself, dup2 onto
    // itself would keep the flag and exec would close it.
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(devNull, 1) < 0 || dup2(devNull, 2) < 0) {
        err = errno;
    }
    // Every other descriptor goes, except the one that reports a failed exec,
    // which closes by itself when exec succeeds.
    if ((errorFd > 3 && close_range(3, unsigned(errorFd) - 1, 0) != 0) ||
        close_range(unsigned(errorFd) + 1, ~0U, 0) != 0) {
        for (int fd = 3; fd < fdLimit; ++fd) {
            if (fd != errorFd) {
                close(fd);
            }
        }
    }
    if (err == 0 && workingDir && chdir(workingDir) != 0) {
        err = errno;
    }
    if (err == 0) {
        execve(program, argv, envp);
        err = errno;
    }
    ssize_t ignored = write(errorFd, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

}  // namespace

bool DetachedProcess::start(const std::string& program, const std::vector<std::string>& argv,
                            const std::string& workingDir) {
    if (program.empty() || program[0] != '/' || argv.empty()) {
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    rlimit limit{};
    const int fdLimit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                            ? int(limit.rlim_cur)
                            : 65536;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    char* const* envp = environ;

    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            runGrandchild(program.c_str(), args.data(), envp,
                          workingDir.empty() ? nullptr : workingDir.c_str(), writeEnd.get(),
                          fdLimit);
        }
        if (grandchild < 0) {
            const int err = errno;
            ssize_t ignored = write(writeEnd.get(), &err, sizeof err);
            (void)ignored;
        }
        _exit(0);
    }
    writeEnd.reset();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // End of file: exec closed the pipe. Anything else is the errno of
    // whatever failed on the way.
    int err = 0;
    ssize_t n;
    while ((n = read(readEnd.get(), &err, sizeof err)) < 0 && errno == EINTR) {
    }
    return n == 0;
}

}  // namespace qvhc
