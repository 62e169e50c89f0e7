#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "protocol/base64.h"
#include "service/update_install.h"
#include "service_fixture.h"
#include "support/test_paths.h"

namespace {

using qvsvc::UpdateInstall;
constexpr uid_t kUser = 65534;  // the host's user, who owns the download folder
const std::string kPackage = "the package the publisher signed for build 53";

// The root role that installs an update, against a folder of the test's and
// a key the openssl command made and signs with. The download folder and
// the package in it belong to another user, as the host's would.
class UpdateInstallTest : public ::testing::Test {
protected:
    UpdateInstallTest() {
        downloads = tree.root + "/downloads";
        package = downloads + "/quorlaven-host-update-53.deb";
        std::filesystem::create_directory(downloads);
        std::ofstream(package) << kPackage;
        qvtest::shell("chown -R " + std::to_string(kUser) + ":" + std::to_string(kUser) + " " +
                      downloads);
        qvtest::shell("cd " + tree.root +
                      " && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 " +
                      "-out signing.key 2>/dev/null && openssl genpkey -algorithm EC -pkeyopt " +
                      "ec_paramgen_curve:P-256 -out other.key 2>/dev/null");
        // The installer stand-in: the user swaps the downloaded file first (the
        // race the copy closes), then it records its arguments and keeps what
        // it was given to install.
        std::ofstream(tree.root + "/installer")
            << "#!/bin/sh\nsetpriv --reuid=" << kUser << " --regid=" << kUser << " --clear-groups "
            << "sh -c \"printf swapped > '" << package << "'\"\n"
            << "printf '%s\\n' \"$@\" > '" << tree.root << "/args'\n"
            << "for last; do :; done\ncp \"$last\" '" << tree.root << "/installed.deb'\n";
        chmod((tree.root + "/installer").c_str(), 0755);
    }

    UpdateInstall::Settings settings() {
        UpdateInstall::Settings s;
        s.folder = tree.root + "/cache";
        s.verificationKey = *qv::base64Decode(
            qvtest::shell("openssl pkey -in " + tree.root +
                          "/signing.key -pubout -outform DER | tail -c 65 | base64 -w0"));
        s.installedBuild = 52;
        s.command = {tree.root + "/installer"};
        return s;
    }
    // The publisher's signature (Base64) over the build and the digest text.
    std::string sign(const std::string& build, const std::string& digest,
                     const char* key = "signing.key") {
        std::ofstream(tree.root + "/message") << "quorlaven-host-updates\n"
                                              << build << "\n"
                                              << digest;
        return qvtest::shell("cd " + tree.root + " && openssl dgst -sha256 -sign " + key +
                             " message | base64 -w0");
    }
    // What sha256sum says of the file.
    std::string digestOf(const std::string& path) {
        return qvtest::shell("sha256sum " + path).substr(0, 64);
    }

    qvtest::ServiceTree tree;
    std::string downloads;
    std::string package;
};

TEST_F(UpdateInstallTest,
       TheInstallerGetsRootsCopyOfTheSignedPackageWhateverHappensToTheUsersFile) {
    const std::string digest = digestOf(package);
    const int code = UpdateInstall(settings()).run({package, "53", digest, sign("53", digest)});
    ASSERT_EQ(code, UpdateInstall::kInstalled);
    // The user's file was swapped before the installer read what it was given.
    EXPECT_EQ(qvtest::readFile(package), "swapped");
    EXPECT_EQ(qvtest::readFile(tree.root + "/installed.deb"), kPackage);
    const std::string given = qvtest::readFile(tree.root + "/args");
    EXPECT_EQ(given.rfind(tree.root + "/cache/quorlaven-host-update-53-", 0), 0u) << given;
    // The copy is gone once the installer has run; the folder is root's alone.
    EXPECT_TRUE(std::filesystem::is_empty(tree.root + "/cache"));
    struct stat info {};
    ASSERT_EQ(stat((tree.root + "/cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    // The installer's failure is the role's.
    std::ofstream(package) << kPackage;
    std::ofstream(tree.root + "/installer", std::ios::app) << "exit 100\n";
    EXPECT_EQ(UpdateInstall(settings()).run({package, "53", digest, sign("53", digest)}),
              UpdateInstall::kInstallFailed);
}

TEST_F(UpdateInstallTest, AnythingButTheSignedPackageOfANewerBuildIsRefusedBeforeTheInstallerRuns) {
    const std::string digest = digestOf(package);
    struct Case {
        const char* name;
        std::function<void(UpdateInstall::Settings&, std::vector<std::string>&)> change;
        int code;
    };
    const Case cases[] = {
        {"another file than the signed one",
         [&](auto&, auto&) { std::ofstream(package) << kPackage << "!"; }, UpdateInstall::kRefused},
        {"signed by another key", [&](auto&, auto& a) { a[3] = sign("53", digest, "other.key"); },
         UpdateInstall::kRefused},
        {"signed for another build", [&](auto&, auto& a) { a[3] = sign("54", digest); },
         UpdateInstall::kRefused},
        {"the running build again",
         [&](auto&, auto& a) {
             a[1] = "52";
             a[3] = sign("52", digest);
         },
         UpdateInstall::kRefused},
        {"a digest with a final line feed",
         [&](auto&, auto& a) {
             a[2] = digest + "\n";
             a[3] = sign("53", a[2]);
         },
         UpdateInstall::kBadArguments},
        {"a build with a sign", [&](auto&, auto& a) { a[1] = "+53"; },
         UpdateInstall::kBadArguments},
        {"a link to the signed package",
         [&](auto&, auto& a) {
             std::filesystem::create_symlink(package, downloads + "/link.deb");
             a[0] = downloads + "/link.deb";
         },
         UpdateInstall::kRefused},
        {"a FIFO, which must not block",
         [&](auto&, auto& a) {
             mkfifo((downloads + "/fifo.deb").c_str(), 0666);
             a[0] = downloads + "/fifo.deb";
         },
         UpdateInstall::kRefused},
        {"a file that is not there", [&](auto&, auto& a) { a[0] = downloads + "/missing.deb"; },
         UpdateInstall::kRefused},
        {"larger than the cap",
         [&](auto& s, auto&) { s.maxSize = static_cast<std::int64_t>(kPackage.size()) - 1; },
         UpdateInstall::kRefused},
        {"no key in this build", [&](auto& s, auto&) { s.verificationKey.clear(); },
         UpdateInstall::kRefused},
        {"a copy folder others may write in",
         [&](auto& s, auto&) {
             std::filesystem::create_directory(s.folder);
             chmod(s.folder.c_str(), 0777);
         },
         UpdateInstall::kRefused},
        {"a copy folder the user owns", [&](auto& s, auto&) { s.folder = downloads; },
         UpdateInstall::kRefused},
        {"a copy folder that is a link to root's",
         [&](auto& s, auto&) {
             std::filesystem::create_directory(tree.root + "/real-cache");
             std::filesystem::create_directory_symlink(tree.root + "/real-cache", s.folder);
         },
         UpdateInstall::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(package) << kPackage;
        UpdateInstall::Settings s = settings();
        std::vector<std::string> arguments{package, "53", digest, sign("53", digest)};
        c.change(s, arguments);
        EXPECT_EQ(UpdateInstall(s).run(arguments), c.code);
        EXPECT_FALSE(std::filesystem::exists(tree.root + "/args"));
        qvtest::shell("rm -rf " + tree.root + "/cache " + tree.root + "/real-cache " + downloads +
                      "/link.deb " + downloads + "/fifo.deb");
    }
    // The untouched arguments install: each case failed for its one change.
    std::vector<std::string> arguments{package, "53", digest, sign("53", digest)};
    EXPECT_EQ(UpdateInstall(settings()).run(arguments), UpdateInstall::kInstalled);
}

TEST_F(UpdateInstallTest, TheProgramInstallsNothingSignedByAnotherKeyOrWithoutItsArguments) {
    const std::string digest = digestOf(package);
    const std::string program = qv::test::binPath("quorlaven_host_service --install-update ");
    const std::string environment = "env QUORLAVEN_SERVICE_UPDATE_DIR=" + tree.root + "/cache ";
    int code = -1;
    qvtest::shell(
        environment + program + package + " 999999999 " + digest + " " + sign("999999999", digest),
        &code);
    EXPECT_EQ(code, UpdateInstall::kRefused);
    qvtest::shell(environment + program + package, &code);
    EXPECT_EQ(code, UpdateInstall::kBadArguments);
}

}  // namespace
