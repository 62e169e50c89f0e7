/*
 * Starts an X server through the project's script, which reports a display number and a process ID
 * on one line, and stops it by signalling that process. XvfbSuite keeps one such server per test
 * suite and points DISPLAY at it before the first test runs.
 */
#include "xvfb_server.h"

#include <cstdlib>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "support/test_paths.h"

namespace qvtest {

XvfbServer::XvfbServer(const std::string& arguments) {
    // popen hands this to a shell, so arguments need shell quoting, as around *main in the
    // default.
    const std::string command = qv::test::sourcePath("scripts/start-xvfb.sh ") + arguments;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        return;
    }
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    const int rc = pclose(p);
    // Both are reset, since sscanf may have filled display_ before failing on the second number.
    if (!read || rc != 0 || std::sscanf(line, "%d %d", &display_, &pid_) != 2) {
        display_ = pid_ = -1;
    }
}

XvfbServer::~XvfbServer() {
    stop(SIGTERM);
}

void XvfbServer::stop(int signal) {
    if (pid_ > 0) {
        kill(pid_, signal);
        // Forgetting the PID makes a later stop, such as the destructor's, a no-op instead of a
        // signal to a reused PID.
        pid_ = -1;
    }
}

bool XvfbServer::stopAndWait(int signal, int timeoutMs) {
    const int pid = pid_;
    stop(signal);
    if (pid <= 0) {
        return true;
    }
    // The server is not our child (the script started it), so it is watched
    // through /proc; a zombie has already closed its sockets.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidField, name, state;
        if (!(stat >> pidField >> name >> state) || state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

XvfbServer* XvfbSuite::server = nullptr;

void XvfbSuite::SetUpTestSuite() {
    unsetenv("QVHC_CAPTURE");
    server = new XvfbServer();
    if (server->ok())
        setenv("DISPLAY", server->name().c_str(), 1);
}

void XvfbSuite::TearDownTestSuite() {
    delete server;
    server = nullptr;
}

}  // namespace qvtest
