#pragma once

#include <QString>

#include "support/test_paths.h"

namespace qv::test {

// The same paths for Qt's file and process calls.
inline QString qSourcePath(const std::string& relative) {
    return QString::fromStdString(sourcePath(relative));
}
inline QString qBinPath(const std::string& relative) {
    return QString::fromStdString(binPath(relative));
}

}  // namespace qv::test
