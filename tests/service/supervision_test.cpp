#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>

#include "session_fixture.h"

namespace {

using qvtest::waitUntil;

std::string sessionOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = all.find("XDG_SESSION_ID=");
    return at == std::string::npos ? "" : all.substr(at + 15, all.find('\0', at) - at - 15);
}

class SupervisionTest : public qvtest::SessionFixture {
protected:
    void startService() {
        std::vector<std::string> environment = tree.environment();
        environment.push_back("INVOCATION_ID=test");
        service = std::make_unique<qvtest::Child>(std::vector<std::string>{tree.installedService()}, environment);
    }
    // The one helper, once it runs in `session` and listens there.
    pid_t helperIn(const std::string& session, int timeoutMs, pid_t other = 0) {
        pid_t found = 0;
        waitUntil(
            [&] {
                const auto children = qvtest::childrenOf(service->pid());
                found = children.size() == 1 && children[0] != other && sessionOf(children[0]) == session &&
                                access(tree.socketPath(session).c_str(), F_OK) == 0
                            ? children[0]
                            : 0;
                return found != 0;
            },
            timeoutMs);
        return found;
    }
    std::unique_ptr<qvtest::Child> service;
};

TEST_F(SupervisionTest, OneHelperFollowsTheActiveSessionAndComesBackWhenItDies) {
    const std::string oldSuffix = kSuffix;
    startService();
    const pid_t first = helperIn("2", 5000);
    ASSERT_NE(first, 0) << tree.log();
    // Every start makes a new suffix.
    EXPECT_EQ(tree.setting("Pipe")->size(), 32u);
    EXPECT_NE(tree.setting("Pipe"), oldSuffix);

    kill(first, SIGKILL);
    const pid_t second = helperIn("2", 2500, first);
    EXPECT_NE(second, 0) << tree.log();
    EXPECT_NE(second, first);

    const std::string oldSocket = tree.socketPath("2");
    logind->addSession("3", 65533, "other", xvfb->name());
    const pid_t third = helperIn("3", 2500, second);
    EXPECT_NE(third, 0) << tree.log();
    EXPECT_NE(third, second);
    EXPECT_NE(access(oldSocket.c_str(), F_OK), 0) << "the old session's socket is gone";

    // A text session on the seat has no display to serve: no helper.
    logind->addSession("4", 65533, "other", "", "tty");
    EXPECT_TRUE(waitUntil([&] { return qvtest::childrenOf(service->pid()).empty(); }, 2500));

    logind->setActive("3");
    EXPECT_NE(helperIn("3", 2500), 0);
    kill(service->pid(), SIGTERM);
    EXPECT_EQ(service->wait(5000), 0);
    EXPECT_EQ(kill(third, 0), -1) << "the helper ends with the service";
    const std::string log = tree.log();
    EXPECT_NE(log.find("service started"), std::string::npos) << log;
    EXPECT_NE(log.find("started a helper in session 3"), std::string::npos) << log;
}

}  // namespace
