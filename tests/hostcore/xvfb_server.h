#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qvtest {

// An Xvfb of our own, started through the project's script with its
// arguments. The default screen has two RandR monitors: "left" 640x480 at
// root (0,0) and the primary "main" 960x600 at root (640,0).
class XvfbServer {
public:
    explicit XvfbServer(const std::string& arguments =
                            "1600x600 left:640x480+0+0 "
                            "'*main:960x600+640+0'");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    void stop(int signal);
    // Stops the server and waits until it has ended (false if it has not
    // within timeoutMs), so that its clients' connections are already closed.
    bool stopAndWait(int signal, int timeoutMs);
    bool ok() const { return pid_ > 0; }
    std::string name() const { return ":" + std::to_string(display_); }

private:
    int display_ = -1;
    int pid_ = -1;
};

// A test suite whose tests share one XvfbServer, made the display of the
// process for the suite's life.
class XvfbSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override {
        ASSERT_TRUE(server && server->ok()) << "could not start Xvfb through scripts/start-xvfb.sh";
    }

    static XvfbServer* server;
};

}  // namespace qvtest
