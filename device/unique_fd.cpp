#include "device/unique_fd.h"

#include <unistd.h>

#include <utility>

namespace qv::device {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release() {
    return std::exchange(fd_, -1);
}

void UniqueFd::reset(int fd) {
    // Errors from close() are of no use here: the descriptor is gone either way.
    if (const int old = std::exchange(fd_, fd); old >= 0 && old != fd)
        ::close(old);
}

int UniqueFd::close() {
    const int old = std::exchange(fd_, -1);
    return old >= 0 ? ::close(old) : 0;
}

}  // namespace qv::device
