#pragma once

#include <string>
#include <vector>

namespace qvhc {

// Starts a program that outlives the host and owes it nothing: no shell,
// a session of its own, standard streams on /dev/null, none of the host's
// other file descriptors, default signal handling, and the host's
// environment. The program is the grandchild of the caller, whose child
// exits at once and is reaped here, so no zombie is ever left behind.
class DetachedProcess {
public:
    // program: the absolute path to execute; argv[0] is what it is told its
    // name is. workingDir: where it starts (the caller's folder when empty).
    // True once the program runs; false when it could not be started (no
    // such program or folder, out of processes).
    static bool start(const std::string& program, const std::vector<std::string>& argv,
                      const std::string& workingDir);
};

}  // namespace qvhc
