#include "runner/program_restart.h"

#include <unistd.h>

#include <climits>

namespace qv {

ProgramRestart::ProgramRestart(int argc, char** argv) : arguments_(argv, argv + argc) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    program_ = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

void ProgramRestart::exec() const {
    if (program_.empty())
        return;
    std::vector<char*> argv;
    for (const std::string& argument : arguments_)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program_.c_str(), argv.data());
}

}  // namespace qv
