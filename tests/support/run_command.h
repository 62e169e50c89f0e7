#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace qv::test {

struct CommandResult {
    int exitCode = -1;  // -1 when it could not run or did not exit normally
    std::string output;
};

// Runs a shell command line and collects its standard output. Callers quote
// their own arguments.
inline CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace qv::test
