#include "window_desktop.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/test_paths.h"

namespace qvtest {

TestWindow::TestWindow(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) {
        return;
    }
    // Everything the child needs is made before the fork: it may only exec.
    const std::string program = qv::test::binPath("qv_test_window");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        return;
    }
    // The id arrives once the window is painted on the screen; a window that
    // never shows fails the test instead of hanging it.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, size_t(n));
    }
    close(out[0]);
    if (line.find('\n') != std::string::npos) {
        id_ = std::strtoull(line.c_str(), nullptr, 10);
    }
}

TestWindow::~TestWindow() {
    kill();
}

void TestWindow::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string commandOutput(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        return {};
    }
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
        out.append(buffer, n);
    }
    return pclose(p) == 0 ? out : std::string();
}

namespace {

int field(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

}  // namespace

WindowPlace windowPlace(uint64_t id) {
    const std::string idText = std::to_string(id);
    const std::string info = commandOutput("xwininfo -id " + idText + " 2>/dev/null");
    const std::string extents =
        commandOutput("xprop -id " + idText + " _NET_FRAME_EXTENTS 2>/dev/null");
    WindowPlace p;
    p.clientX = field(info, "Absolute upper-left X:");
    p.clientY = field(info, "Absolute upper-left Y:");
    p.clientWidth = field(info, "Width:");
    p.clientHeight = field(info, "Height:");
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t eq = extents.find('=');
    if (eq != std::string::npos) {
        std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
    }
    p.x = p.clientX - left;
    p.y = p.clientY - top;
    p.width = p.clientWidth + left + right;
    p.height = p.clientHeight + top + bottom;
    return p;
}

XvfbServer* WindowDesktopSuite::server = nullptr;
pid_t WindowDesktopSuite::openbox = -1;
TestWindow* WindowDesktopSuite::dock = nullptr;

void WindowDesktopSuite::SetUpTestSuite() {
    unsetenv("QVHC_CAPTURE");
    server = new XvfbServer("1920x1080");
    if (!server->ok()) {
        return;
    }
    setenv("DISPLAY", server->name().c_str(), 1);
    const std::string pid =
        commandOutput(qv::test::sourcePath("scripts/start-openbox.sh ") + server->name());
    openbox = pid.empty() ? -1 : std::atoi(pid.c_str());
    if (openbox > 0) {
        dock = new TestWindow({"--type", "dock", "--size", "1920x40", "--at", "0,1040",
                               "--strut-bottom", "40", "--colour", "202020", "--title", "Dock"});
    }
}

void WindowDesktopSuite::TearDownTestSuite() {
    delete dock;
    dock = nullptr;
    if (openbox > 0) {
        ::kill(openbox, SIGTERM);
        openbox = -1;
    }
    delete server;
    server = nullptr;
}

void WindowDesktopSuite::SetUp() {
    ASSERT_TRUE(server && server->ok()) << "could not start Xvfb through scripts/start-xvfb.sh";
    ASSERT_GT(openbox, 0) << "could not start openbox through scripts/start-openbox.sh";
    ASSERT_TRUE(dock && dock->ok()) << "the dock window did not appear";
    // The manager has taken the dock's strut off the work area.
    ASSERT_TRUE(eventually([] {
        return commandOutput("xprop -root _NET_WORKAREA").find("= 0, 0, 1920, 1040") !=
               std::string::npos;
    })) << commandOutput("xprop -root _NET_WORKAREA");
}

}  // namespace qvtest
