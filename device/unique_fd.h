#pragma once

namespace qv::device {

// Owns one file descriptor and closes it exactly once: when destroyed,
// reset or assigned over. Moving hands the descriptor on.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int release();
    // Closes the descriptor held, if any, and takes `fd`.
    void reset(int fd = -1);
    // Closes now and returns close()'s result, for writers that must know
    // whether the data reached the file. Empty afterwards either way.
    int close();

private:
    int fd_ = -1;
};

}  // namespace qv::device
