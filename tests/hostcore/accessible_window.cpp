/*
 * Runs a helper program that shows a test window and talks to it in lines over two pipes, and
 * gives the suites that use it a session bus of their own. The constructor starts the child and
 * waits for its window id; after that each request is one JSON line answered by a line with a
 * known prefix. Reports of picked menu items can arrive between answers, so the reply search sets
 * them aside for nextPick. The bus must be up before a window starts, because the child inherits
 * its address through the environment.
 */
#include "accessible_window.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/test_paths.h"

namespace qvtest {

const char* toolkitName(Toolkit toolkit) {
    return toolkit == Toolkit::Qt ? "Qt" : "GTK";
}

AccessibleWindow::AccessibleWindow(const std::vector<std::string>& arguments, Toolkit toolkit) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0) {
        return;
    }
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    const std::string script = qv::test::sourcePath("tests/hostcore/helpers/accessible_window.py");
    const std::string qtWindow = qv::test::binPath("qv_accessible_qt_window");
    // Filled before the fork, so the child only has to rewire its descriptors and exec; the
    // strings pointed into must live until then.
    std::vector<char*> argv;
    if (toolkit == Toolkit::Qt) {
        argv.push_back(const_cast<char*>(qtWindow.c_str()));
    } else {
        argv.push_back(const_cast<char*>("/usr/bin/python3"));
        argv.push_back(const_cast<char*>(script.c_str()));
    }
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[0]);
        close(toChild[1]);
        // If the child kept the parent's ends, it would never see its own input end.
        close(fromChild[0]);
        close(fromChild[1]);
        execv(argv[0], argv.data());
        // Reached only if exec failed; skips the exit handlers copied from the test process.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    std::string rest;
    // "window 123" leaves "123" in rest; without such a line id_ keeps its initial value.
    if (pid_ > 0 && lineStarting("window ", &rest, 15000)) {
        id_ = std::strtoull(rest.c_str(), nullptr, 10);
    }
}

AccessibleWindow::~AccessibleWindow() {
    if (in_ >= 0) {
        close(in_);
    }
    if (out_ >= 0) {
        close(out_);
    }
    // A failed fork leaves -1, which kill would take as every process it may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool AccessibleWindow::line(std::string* out, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = buffered_.find('\n');
        // Buffered text comes first: after one read of "ok\npicked New\n" this call returns "ok"
        // and the next "picked New", even with a timeout of 0.
        if (end != std::string::npos) {
            *out = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) {
            return false;
        }
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) {
            // A timeout or an interrupted poll goes round again, where the deadline decides.
            continue;
        }
        char chunk[65536];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        buffered_.append(chunk, size_t(n));
    }
}

// The timeout starts anew for each line read. Picks passed over are kept, other lines dropped.
bool AccessibleWindow::lineStarting(const std::string& prefix, std::string* rest, int timeoutMs) {
    std::string text;
    while (line(&text, timeoutMs)) {
        if (text.rfind(prefix, 0) == 0) {
            *rest = text.substr(prefix.size());
            return true;
        }
        if (text.rfind("picked ", 0) == 0) {
            picks_.push_back(text.substr(7));
        }
    }
    return false;
}

bool AccessibleWindow::command(const std::string& json) {
    const std::string message = json + "\n";
    if (write(in_, message.data(), message.size()) != ssize_t(message.size())) {
        return false;
    }
    std::string rest;
    return lineStarting("ok", &rest, 10000);
}

std::string AccessibleWindow::read() {
    const std::string message = "{\"read\": true}\n";
    if (write(in_, message.data(), message.size()) != ssize_t(message.size())) {
        return {};
    }
    std::string rest;
    return lineStarting("value ", &rest, 10000) ? rest : std::string();
}

// Oldest first: picks set aside during earlier requests come before any still in the pipe.
std::string AccessibleWindow::nextPick(int timeoutMs) {
    if (picks_.empty()) {
        std::string rest;
        if (!lineStarting("picked ", &rest, timeoutMs)) {
            return {};
        }
        return rest;
    }
    std::string first = picks_.front();
    picks_.erase(picks_.begin());
    return first;
}

pid_t AccessibleDesktopSuite::bus = -1;
std::string AccessibleDesktopSuite::busAddress;

void AccessibleDesktopSuite::SetUpTestSuite() {
    WindowDesktopSuite::SetUpTestSuite();
    // Services the bus activates inherit this: the accessibility bus
    // launcher must not write its switch into the user's real settings.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    const std::string started = commandOutput(qv::test::sourcePath("scripts/start-session-bus.sh"));
    const size_t space = started.find(' ');
    // The script's output is split at its first space into address and process id; without one,
    // bus stays -1 and SetUp fails each test.
    if (space == std::string::npos) {
        return;
    }
    busAddress = started.substr(0, space);
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
    bus = std::atoi(started.c_str() + space + 1);
}

void AccessibleDesktopSuite::TearDownTestSuite() {
    if (bus > 0) {
        commandOutput(qv::test::sourcePath("scripts/stop-session-bus.sh '") + busAddress + "' " +
                      std::to_string(bus));
        // Static state outlives the suite, so a later one must not take this bus for its own.
        bus = -1;
    }
    WindowDesktopSuite::TearDownTestSuite();
}

void AccessibleDesktopSuite::SetUp() {
    WindowDesktopSuite::SetUp();
    ASSERT_GT(bus, 0) << "could not start a session bus through scripts/start-session-bus.sh";
}

}  // namespace qvtest
