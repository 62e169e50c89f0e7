#pragma once

#include <QString>

namespace qv {

// Starting the program at login: a desktop entry in the user's XDG autostart
// folder whose command starts this program in the background. It counts as
// on only while its command is exactly this program's, so after the program
// moved it reads as off until it is switched on again.
class AutostartEntry {
public:
    // The entry for the program at `program`, in `configFolder`/autostart.
    AutostartEntry(QString program, QString configFolder);
    // For this program and the user's configuration folder.
    static AutostartEntry forThisProgram();

    // The command the entry runs: the quoted program path and "--background".
    QString command() const;
    QString path() const;

    // Whether this is the installed program: only that one is switched on
    // by default (a program in a build tree may be gone tomorrow).
    bool installed() const;

    bool isOn() const;
    // Writes or deletes the entry; false when that failed.
    bool set(bool on) const;

private:
    QString program_;
    QString configFolder_;
};

}  // namespace qv
