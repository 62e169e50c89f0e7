#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "service/lock_screen_log.h"
#include "service_fixture.h"

namespace {

class LockScreenLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    qvtest::ServiceTree tree;
    std::string file = tree.root + "/lockscreen.log";
    // 01:02:03.004 on the first day of 1970.
    qvsvc::LockScreenLog log{file, true, [] { return int64_t(3723004); }};
};

TEST_F(LockScreenLogTest, LinesCarryTheTimeAndEndInCrLfInAFileOnlyRootReads) {
    log.write("unlock asked: locked %d, input desktop '%s'", 1, "lock screen");
    EXPECT_EQ(qvtest::readFile(file), "01:02:03.004 unlock asked: locked 1, input desktop 'lock screen'\r\n");
    struct stat info{};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LockScreenLogTest, ALongTextIsCutSoThatTheLineFits256Bytes) {
    log.write("%s", std::string(400, 'x').c_str());
    const std::string line = qvtest::readFile(file);
    ASSERT_EQ(line.size(), 256u);
    EXPECT_EQ(line.substr(254), "\r\n");
    EXPECT_EQ(line.substr(13, 3), "xxx");
}

TEST_F(LockScreenLogTest, AFilePast256KiBStartsAfresh) {
    std::ofstream(file) << std::string(262145, 'o');
    log.write("fresh");
    EXPECT_EQ(qvtest::readFile(file), "01:02:03.004 fresh\r\n");
    log.write("kept");
    EXPECT_EQ(qvtest::readFile(file), "01:02:03.004 fresh\r\n01:02:03.004 kept\r\n");
}

TEST_F(LockScreenLogTest, ACopyOutsideTheInstallFolderLogsNothing) {
    qvsvc::LockScreenLog elsewhere{file, false};
    elsewhere.write("nothing");
    struct stat info{};
    EXPECT_NE(stat(file.c_str(), &info), 0);
}

TEST_F(LockScreenLogTest, ForeignTextIsReducedToAscii) {
    EXPECT_EQ(qvsvc::LockScreenLog::ascii("/home/j\xc3\xb6rg/a\nb"), "/home/j??rg/a?b");
}

}  // namespace
