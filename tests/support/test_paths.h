#pragma once

#include <string>

namespace qv::test {

// Paths below the checkout ("scripts/start-xvfb.sh") and below the build's
// programs and libraries ("quorlaven_host"). Only the one source file CMake
// generates names the folders, so every other test object compiles the same
// in any clone and the compiler cache serves it there too.
std::string sourcePath(const std::string& relative);
std::string binPath(const std::string& relative);

}  // namespace qv::test
