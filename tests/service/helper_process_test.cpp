#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "service/helper_process.h"
#include "service_fixture.h"

namespace {

// Root reads the display authority a user names: only the user's own
// regular file, never through a link, never blocking on a FIFO.
TEST(HelperProcessTest, TheDisplayAuthorityIsReadOnlyFromTheUsersOwnRegularFile) {
    qvtest::ServiceTree tree;
    const uid_t user = 65534;
    const std::string folder = tree.root + "/home";
    qvtest::shell("mkdir -p " + folder);
    std::ofstream(folder + "/authority") << "cookie";
    std::ofstream(folder + "/roots") << "root's secret";
    std::ofstream(folder + "/big") << std::string(qvsvc::HelperProcess::kMaxAuthoritySize + 1, 'x');
    qvtest::shell("cd " + folder +
                  " && chown 65534 authority big && ln -s authority link && ln -s roots rootlink" +
                  " && mkfifo fifo && chown -h 65534 fifo link rootlink");
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"authority", "cookie"}, {"link", ""}, {"rootlink", ""},
        {"roots", ""},           {"fifo", ""}, {"big", ""},
        {"missing", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvsvc::HelperProcess::readUsersFile(folder + "/" + c.name, user), c.expected)
            << c.name;
    }
}

}  // namespace
