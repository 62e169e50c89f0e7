#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service_fixture.h"
#include "xvfb_server.h"

namespace qvtest {

// A graphical session "2" of user nobody on an Xvfb, known to a logind
// stand-in, and the layout the service runs in. The runner's stand-in runs
// as nobody from that session.
class SessionFixture : public ::testing::Test {
protected:
    static constexpr uid_t kUser = 65534;
    static constexpr char kSuffix[] = "00112233445566778899AABBCCDDEEFF";

    void SetUp() override;
    void TearDown() override;

    // Starts the installed helper as the service would; waits for its socket.
    void startHelper(const std::vector<std::string>& extraEnvironment = {});
    // Runs a client program as `uid` from `session` with the given requests;
    // its output.
    std::string client(const std::string& program, const std::string& requests, uid_t uid = kUser,
                       gid_t gid = kUser, const std::string& session = "2", const std::string& environment = "");
    std::string runner(const std::string& requests) { return client(tree.runner, requests); }
    // The command line that runs the installed runner as the session's user
    // from the session, for tests that start many at once.
    std::string runnerCommand(const std::string& requests) const;
    std::string clientCommand(const std::string& program, const std::string& requests, uid_t uid,
                              gid_t gid, const std::string& session,
                              const std::string& environment) const;

    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<LogindMock> logind;
    ServiceTree tree;
    std::unique_ptr<Child> helper;
};

}  // namespace qvtest
