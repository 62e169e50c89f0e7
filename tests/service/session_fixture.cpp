#include "session_fixture.h"

#include <fstream>

namespace qvtest {

void SessionFixture::SetUp() {
    xvfb = std::make_unique<XvfbServer>("800x600");
    ASSERT_TRUE(xvfb->ok()) << "could not start Xvfb through scripts/start-xvfb.sh";
    setenv("DISPLAY", xvfb->name().c_str(), 1);
    logind = std::make_unique<LogindMock>();
    ASSERT_TRUE(logind->ok()) << "could not start the logind stand-in through scripts/start-logind-mock.sh";
    logind->addSession("2", kUser, "nobody", xvfb->name());
    tree.installService();
    std::ofstream(tree.settingsFile) << "Pipe=" << kSuffix << "\n";
}

void SessionFixture::TearDown() {
    helper.reset();
    logind.reset();
    xvfb.reset();
}

void SessionFixture::startHelper(const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment = tree.environment();
    environment.push_back("XDG_SESSION_ID=2");
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    helper = std::make_unique<Child>(std::vector<std::string>{tree.installedService(), "--helper", kSuffix},
                                     environment);
    const std::string socket = tree.socketPath("2");
    ASSERT_TRUE(waitUntil([&] { return access(socket.c_str(), F_OK) == 0 || !helper->running(); }, 10000));
    ASSERT_TRUE(helper->running()) << tree.log();
}

std::string SessionFixture::clientCommand(const std::string& program, const std::string& requests,
                                          uid_t uid, gid_t gid, const std::string& session,
                                          const std::string& environment) const {
    return "env QV_TARGET_SESSION=2 XDG_SESSION_ID=" + session + " " + tree.environmentText() +
           environment + " setpriv --reuid=" + std::to_string(uid) +
           " --regid=" + std::to_string(gid) + " --clear-groups " + program + " " + requests;
}

std::string SessionFixture::client(const std::string& program, const std::string& requests, uid_t uid, gid_t gid,
                                   const std::string& session, const std::string& environment) {
    return shell(clientCommand(program, requests, uid, gid, session, environment) + " 2>&1");
}

std::string SessionFixture::runnerCommand(const std::string& requests) const {
    return clientCommand(tree.runner, requests, kUser, kUser, "2", "");
}

}  // namespace qvtest
