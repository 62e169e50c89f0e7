#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "session_fixture.h"
#include "support/test_paths.h"

namespace {

using qvtest::shell;

// The helper with no more than the unit lets it have: no new privileges and
// only the capabilities of the unit's CapabilityBoundingSet (systemd does
// not run here, so setpriv applies them as systemd would).
class ConfinementTest : public qvtest::SessionFixture {
protected:
    // The unit's capabilities in setpriv's words: "+dac_read_search,+sys_ptrace".
    static std::string unitCapabilities() {
        std::ifstream unit(qv::test::sourcePath("service/quorlaven-host-service.service.in"));
        std::string line;
        while (std::getline(unit, line)) {
            if (line.rfind("CapabilityBoundingSet=", 0) != 0) {
                continue;
            }
            std::istringstream names(line.substr(line.find('=') + 1));
            std::string name, words;
            while (names >> name) {
                for (char& c : name) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                words += ",+" + name.substr(4);
            }
            return words;
        }
        return {};
    }

    void startConfined(const std::string& capabilities) {
        std::vector<std::string> environment = tree.environment();
        environment.push_back("XDG_SESSION_ID=2");
        helper = std::make_unique<qvtest::Child>(
            std::vector<std::string>{"/usr/bin/setpriv", "--no-new-privs", "--inh-caps=-all",
                                     "--bounding-set=-all" + capabilities, tree.installedService(),
                                     "--helper", kSuffix},
            environment);
        const std::string socket = tree.socketPath("2");
        ASSERT_TRUE(qvtest::waitUntil(
            [&] { return access(socket.c_str(), F_OK) == 0 || !helper->running(); }, 10000));
        ASSERT_TRUE(helper->running()) << tree.log();
    }
};

TEST_F(ConfinementTest, TheHelperServesTheLockedSessionWithTheUnitsCapabilitiesAlone) {
    ASSERT_EQ(unitCapabilities(), ",+dac_read_search,+sys_ptrace");
    startConfined(unitCapabilities());
    shell("xsetroot -solid '#3366cc'");
    logind->setLocked("2", true);
    const std::string out = runner("open 0 fetch 1000");
    EXPECT_NE(out.find("open ok=1 size=800x600"), std::string::npos) << out << tree.log();
    EXPECT_NE(out.find("fetch status=1 size=800x600 pixel=3366cc"), std::string::npos) << out;
}

// Why the unit keeps CAP_SYS_PTRACE: without it root cannot read which
// program another user's process runs, and the runner is refused.
TEST_F(ConfinementTest, WithoutReadingOtherUsersProcessesTheRunnerIsRefused) {
    startConfined(",+dac_read_search");
    logind->setLocked("2", true);
    EXPECT_NE(runner("open 0").find("open failed"), std::string::npos) << tree.log();
}

}  // namespace
