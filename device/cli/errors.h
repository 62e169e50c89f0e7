#pragma once

#include <stdexcept>

namespace qv::device::cli {

// A failure to report to the user as it is, with a non-zero exit.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Arguments that do not make sense: reported with a pointer to the usage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Call from a catch block: tells the user in plain words what the exception
// being handled means, and returns the exit code for a failure.
int reportFailure();

}  // namespace qv::device::cli
