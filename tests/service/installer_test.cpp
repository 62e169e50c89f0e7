#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "service_fixture.h"
#include "support/test_paths.h"

namespace {

// The program's roles that change the machine, each run as the real program
// against a temporary layout with a systemctl stand-in.
class InstallerTest : public ::testing::Test {
protected:
    int run(const std::string& program, const std::string& arguments) {
        int code = -1;
        qvtest::shell("env -u INVOCATION_ID " + tree.environmentText() + program + " " + arguments, &code);
        return code;
    }
    // A package folder holding the program the runner would install from.
    std::string package() {
        const std::string folder = tree.root + "/package";
        qvtest::shell("mkdir -p " + folder + " && cp " +
                      qv::test::binPath("quorlaven_host_service ") + folder);
        return folder + "/quorlaven_host_service";
    }
    qvtest::ServiceTree tree;
};

TEST_F(InstallerTest, AdminControlIsOnOnlyForExactlyOn) {
    const struct {
        const char* argument;
        const char* stored;
    } cases[] = {{"on", "1"}, {"On", "0"}, {"off", "0"}, {"", "0"}, {"on", "1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(run(qv::test::binPath("quorlaven_host_service"),
                      std::string("--admin-control ") + c.argument),
                  0);
        EXPECT_EQ(tree.setting("AdminControl"), c.stored) << "argument '" << c.argument << "'";
    }
}

TEST_F(InstallerTest, InstallingTwiceLeavesOneUnitWithTheNewestProgramStarted) {
    const std::string source = package();
    ASSERT_EQ(run(source, "--install"), 0);
    EXPECT_EQ(qvtest::readFile(tree.installedService()), qvtest::readFile(source));
    // A newer build in the package folder replaces the installed one.
    std::ofstream(source, std::ios::app) << "newer";
    ASSERT_EQ(run(source, "--install"), 0);
    EXPECT_EQ(qvtest::readFile(tree.installedService()), qvtest::readFile(source));

    const auto units = std::distance(std::filesystem::directory_iterator(tree.unitDir), {});
    EXPECT_EQ(units, 1);
    const std::string unit = qvtest::readFile(tree.unitDir + "/quorlaven-host-service.service");
    EXPECT_NE(unit.find("ExecStart=" + tree.installedService() + "\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("Restart=on-failure\n"), std::string::npos);
    EXPECT_NE(unit.find("RestartSec=2s\n"), std::string::npos);
    // The second run stopped the running service before replacing its program.
    const std::string calls = qvtest::readFile(tree.systemctlLog);
    EXPECT_NE(calls.find("stop quorlaven-host-service.service\n"), std::string::npos) << calls;
    EXPECT_EQ(calls.rfind("restart quorlaven-host-service.service\n"),
              calls.size() - std::string("restart quorlaven-host-service.service\n").size());
    struct stat info{};
    ASSERT_EQ(stat(tree.installedService().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// What systemd itself says of the unit the role writes: it loads, and the
// confinement rates below 5 of 10, where the unit without it rated 9.6.
TEST_F(InstallerTest, TheWrittenUnitLoadsAndIsConfined) {
    ASSERT_EQ(run(package(), "--install"), 0);
    const std::string unit = tree.unitDir + "/quorlaven-host-service.service";
    EXPECT_NE(qvtest::readFile(unit).find("\nReadWritePaths=" + tree.installDir + "\n"),
              std::string::npos);
    int code = -1;
    const std::string verify = qvtest::shell("systemd-analyze verify " + unit + " 2>&1", &code);
    EXPECT_EQ(code, 0) << verify;
    const std::string security = qvtest::shell(
        "systemd-analyze security --offline=true --threshold=50 " + unit + " 2>&1", &code);
    EXPECT_EQ(code, 0) << security;
    for (const char* setting :
         {"NoNewPrivileges=yes", "ProtectSystem=strict", "ProtectHome=read-only", "PrivateTmp=yes",
          "RestrictAddressFamilies=AF_UNIX",
          "CapabilityBoundingSet=CAP_DAC_READ_SEARCH CAP_SYS_PTRACE",
          "SystemCallFilter=@system-service"}) {
        EXPECT_NE(qvtest::readFile(unit).find(std::string("\n") + setting + "\n"),
                  std::string::npos)
            << setting;
    }
}

// Where the package installed the service, its unit and program are the
// package's: the package's program only enables and starts that unit, and a
// copy from elsewhere does not put a unit of its own in front of it.
TEST_F(InstallerTest, ThePackagesServiceIsEnabledInPlaceAndNoCopyHidesIt) {
    const std::string packaged = package();
    const std::string units = tree.root + "/package-units";
    std::filesystem::create_directory(units);
    std::ofstream(units + "/quorlaven-host-service.service")
        << "[Service]\nExecStart=" << packaged << "\n";
    const std::string packageEnvironment = "QUORLAVEN_SERVICE_PACKAGED=" + packaged +
                                           " QUORLAVEN_SERVICE_PACKAGED_UNIT_DIR=" + units + " ";

    ASSERT_EQ(run(packageEnvironment + packaged, "--install"), 0);
    EXPECT_EQ(qvtest::readFile(tree.systemctlLog),
              "--version\nenable quorlaven-host-service.service\nrestart "
              "quorlaven-host-service.service\n");
    EXPECT_FALSE(std::filesystem::exists(tree.installDir));
    EXPECT_TRUE(std::filesystem::is_empty(tree.unitDir));

    std::filesystem::remove(tree.systemctlLog);
    tree.installService();
    EXPECT_EQ(run(packageEnvironment + tree.installedService(), "--install"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(tree.unitDir));

    ASSERT_EQ(run(packageEnvironment + packaged, "--admin-control on"), 0);
    ASSERT_EQ(run(packageEnvironment + packaged, "--uninstall"), 0);
    EXPECT_NE(
        qvtest::readFile(tree.systemctlLog).find("disable --now quorlaven-host-service.service\n"),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(tree.settingsFile));
    EXPECT_TRUE(std::filesystem::exists(packaged));
}

TEST_F(InstallerTest, InstallingFromTheInstallFolderSkipsTheCopyAndStillStarts) {
    tree.installService();
    ASSERT_EQ(run(tree.installedService(), "--install"), 0);
    EXPECT_NE(qvtest::readFile(tree.systemctlLog).find("restart quorlaven-host-service.service"), std::string::npos);
}

TEST_F(InstallerTest, AFailedStartIsReportedAsFailure) {
    std::ofstream(tree.systemctl) << "#!/bin/sh\n[ \"$1\" = restart ] && exit 1\nexit 0\n";
    EXPECT_EQ(run(package(), "--install"), 1);
}

TEST_F(InstallerTest, UninstallingRemovesTheUnitProgramLogAndAllSettings) {
    ASSERT_EQ(run(package(), "--install"), 0);
    ASSERT_EQ(run(tree.installedService(), "--admin-control on"), 0);
    std::ofstream(tree.settingsFile, std::ios::app) << "Pipe=0123456789ABCDEF0123456789ABCDEF\n";
    std::ofstream(tree.installDir + "/lockscreen.log") << "x\r\n";

    ASSERT_EQ(run(tree.installedService(), "--uninstall"), 0);
    EXPECT_FALSE(std::filesystem::exists(tree.settingsFile));
    EXPECT_FALSE(std::filesystem::exists(tree.installDir));
    EXPECT_FALSE(std::filesystem::exists(tree.unitDir + "/quorlaven-host-service.service"));
    EXPECT_NE(qvtest::readFile(tree.systemctlLog).find("disable quorlaven-host-service.service"), std::string::npos);
}

TEST_F(InstallerTest, WithoutAServiceManagerInstallAndUninstallFail) {
    std::filesystem::remove(tree.systemctl);
    EXPECT_EQ(run(package(), "--install"), 1);
    EXPECT_EQ(run(package(), "--uninstall"), 1);
}

TEST_F(InstallerTest, TheServiceRoleStartedByHandRefuses) {
    EXPECT_EQ(run(qv::test::binPath("quorlaven_host_service"), ""), 1);
    EXPECT_FALSE(tree.setting("Pipe"));
}

}  // namespace
