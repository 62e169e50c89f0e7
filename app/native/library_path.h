#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

namespace qv {

// Where a native library of ours is loaded from: next to the program first,
// as installed; then the system's search order by bare file name.
inline QString libraryPath(const char* fileName) {
    const QString beside = QCoreApplication::applicationDirPath() + '/' + QLatin1String(fileName);
    return QFileInfo::exists(beside) ? beside : QString::fromLatin1(fileName);
}

}  // namespace qv
