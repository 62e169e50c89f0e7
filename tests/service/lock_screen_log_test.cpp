#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "service/lock_screen_log.h"
#include "service/refusal_counter.h"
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

TEST_F(LockScreenLogTest, AFilePast256KiBBecomesThePreviousOneAndANewOneStarts) {
    const std::string full = std::string(262145, 'o');
    std::ofstream(file) << full;
    std::ofstream(file + ".1") << "older";
    log.write("fresh");
    EXPECT_EQ(qvtest::readFile(file), "01:02:03.004 fresh\r\n");
    EXPECT_EQ(qvtest::readFile(file + ".1"), full);
    log.write("kept");
    EXPECT_EQ(qvtest::readFile(file), "01:02:03.004 fresh\r\n01:02:03.004 kept\r\n");
}

// A flood of refused connections: a few lines a minute, the rest counted.
TEST_F(LockScreenLogTest, RefusalsBeyondAFewAMinuteAreCountedNotLogged) {
    int64_t now = 0;
    qvsvc::RefusalCounter refusals(log, [&] { return now; });
    for (int i = 0; i < 7000; ++i) {
        refusals.refused("refused a client: /tmp/x" + std::to_string(i % 3));
    }
    now += qvsvc::RefusalCounter::kMinuteMs;
    refusals.refused("refused a client: /tmp/late");
    std::istringstream lines(qvtest::readFile(file));
    std::vector<std::string> logged;
    for (std::string line; std::getline(lines, line);) {
        logged.push_back(line.substr(13));
    }
    ASSERT_EQ(logged.size(), size_t(qvsvc::RefusalCounter::kLinesPerMinute + 2))
        << qvtest::readFile(file);
    EXPECT_EQ(logged[0], "refused a client: /tmp/x0\r");
    EXPECT_EQ(logged[logged.size() - 2],
              "refused " + std::to_string(7000 - qvsvc::RefusalCounter::kLinesPerMinute) +
                  " more clients in the last minute\r");
    EXPECT_EQ(logged.back(), "refused a client: /tmp/late\r");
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
