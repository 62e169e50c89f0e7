/*
 * Starts a program with its standard output on a pipe and lets a test wait for a line with a given
 * beginning. waitFor takes complete lines from the buffered text first and polls the pipe only
 * when none is left, keeping each line it passes for later checks. If the pipe or the fork fails,
 * pid stays at -1 and waitFor returns an empty string.
 */
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv::test {

// A program of the test's, its standard output read line by line; ended
// with SIGTERM when the object goes.
class OutputChild {
public:
    explicit OutputChild(const std::vector<std::string>& argv) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> args;
            for (const std::string& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            execvp(args[0], args.data());
            // Reached only if execvp fails; _exit skips the parent's exit handlers and buffered
            // output.
            _exit(127);
        }
        // While the parent held this end open, the read would not see end of file after the child
        // exits.
        close(out[1]);
        out_ = out[0];
    }
    ~OutputChild() {
        end();
        if (out_ >= 0) {
            close(out_);
        }
    }
    OutputChild(const OutputChild&) = delete;
    OutputChild& operator=(const OutputChild&) = delete;

    void end() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            // Makes a second call harmless, so a test may end the child before the destructor
            // does.
            pid_ = -1;
        }
    }

    // The next line that starts with prefix, within timeout; empty if none.
    // Lines before it are passed over.
    std::string waitFor(const std::string& prefix, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (auto end = pending_.find('\n'); end != std::string::npos;
                 end = pending_.find('\n')) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                lines_.push_back(line);
                if (line.rfind(prefix, 0) == 0) {
                    return line;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
                return "";
            }
            char chunk[1024];
            const ssize_t n = read(out_, chunk, sizeof(chunk));
            if (n <= 0) {
                return "";
            }
            // A chunk may stop in mid-line; the rest stays in pending_ for the next read or call.
            pending_.append(chunk, size_t(n));
        }
    }
    const std::vector<std::string>& lines() const { return lines_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

}  // namespace qv::test
