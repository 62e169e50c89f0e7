#pragma once

#include <string>
#include <vector>

namespace qv {

// Starts this program again in place of the running process, as it was
// started. The program's path is read at start-up: after a package upgrade
// the running file is gone and the same path names the new build.
class ProgramRestart {
public:
    ProgramRestart(int argc, char** argv);

    // Replaces the process; returns only when that failed.
    void exec() const;

private:
    std::string program_;
    std::vector<std::string> arguments_;
};

}  // namespace qv
