// The lock-screen service's settings file, changed by two processes at once
// as the service (its socket suffix) and the administrator's switch do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "linux/service_settings.h"

namespace {

TEST(ServiceSettings, TwoProcessesChangingItAtOnceLoseNeitherLine) {
    char folder[] = "/tmp/qv-settings-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/host-service.conf";
    constexpr int kRounds = 100;
    auto writer = [&](const std::string& key) {
        const pid_t pid = fork();
        if (pid == 0) {
            const qvhc::ServiceSettings settings(file);
            bool ok = true;
            for (int i = 0; i < kRounds; ++i) {
                ok = settings.write(key, std::to_string(i)) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        return pid;
    };
    const pid_t pipe = writer("Pipe");
    const pid_t admin = writer("AdminControl");
    for (const pid_t pid : {pipe, admin}) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    const qvhc::ServiceSettings settings(file);
    EXPECT_EQ(settings.read("Pipe"), std::to_string(kRounds - 1));
    EXPECT_EQ(settings.read("AdminControl"), std::to_string(kRounds - 1));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // No temporary file is left behind; only the file and its lock.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++entries;
        EXPECT_TRUE(entry.path() == file || entry.path() == file + ".lock") << entry.path();
    }
    EXPECT_EQ(entries, 2);
    std::filesystem::remove_all(folder);
}

}  // namespace
