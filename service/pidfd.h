#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "linux/unique_fd.h"

namespace qvsvc {

// A handle on one process: unlike its pid, it can never name another
// process after this one ends. Invalid when the process is already gone.
inline qvhc::UniqueFd openPidfd(pid_t pid) {
    return qvhc::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// Whether the process still runs. A pidfd becomes readable when its process
// ends; asking needs no capability (signalling another user's process to
// find out would need CAP_KILL).
inline bool stillRunning(int pidfd) {
    pollfd state{pidfd, POLLIN, 0};
    return ::poll(&state, 1, 0) == 0;
}

}  // namespace qvsvc
