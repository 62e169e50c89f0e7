#pragma once

#include <QString>

namespace qv {

// The host's own folders and files are the user's alone, whatever the
// process umask: folders 0700, files 0600.

// Creates the folder and any missing parents as 0700, and narrows the folder
// itself to 0700 if it exists wider. False when it cannot be made.
bool makePrivateFolder(const QString& path);

// Creates the file empty as 0600 if missing, or narrows it to 0600.
// False when it cannot be made.
bool makePrivateFile(const QString& path);

}  // namespace qv
