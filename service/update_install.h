#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/update_statement.h"

namespace qvsvc {

struct ServiceLayout;

// The "--install-update PACKAGE BUILD SHA256 SIGNATURE" role, run as root
// through pkexec: the host downloaded and checked the package in a folder
// its user owns, so that file proves nothing here. The package is copied
// into a folder only root can change, hashed while it is copied, and
// installed only when the copy is what the publisher signed for a build
// newer than this one.
class UpdateInstall {
public:
    // Exit codes; pkexec itself answers 126 and 127.
    static constexpr int kInstalled = 0;
    static constexpr int kBadArguments = 1;
    static constexpr int kRefused = 2;
    static constexpr int kInstallFailed = 3;

    struct Settings {
        std::string folder;                // root's folder for the copy, made when missing
        qv::Bytes verificationKey;         // the build's 65-byte P-256 point
        std::int64_t installedBuild = 0;   // this build: the same or an older one is refused
        std::vector<std::string> command;  // installs the copy, whose path is appended
        std::int64_t maxSize = qv::kMaxUpdatePackageSize;
    };

    explicit UpdateInstall(Settings settings) : settings_(std::move(settings)) {}
    // The build's key and number, apt-get as the installer, and the layout's folder.
    static UpdateInstall forThisBuild(const ServiceLayout& layout);

    // arguments: PACKAGE BUILD SHA256 SIGNATURE (Base64). Returns the exit code.
    int run(const std::vector<std::string>& arguments) const;

private:
    // Runs the command with the copy's path; its exit code, -1 when it could not run.
    int runCommand(const std::string& package) const;

    Settings settings_;
};

}  // namespace qvsvc
