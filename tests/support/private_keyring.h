/*
 * Runs a script that starts a session bus and a keyring daemon, and keeps the address and both
 * process ids it prints. The constructor blocks until the script ends or 20 seconds pass; a caller
 * checks ok() and finds the script's error output in `error`. This process's environment is not
 * changed, so a test hands `address` on itself.
 */
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "support/qt_test_paths.h"

// A private session bus with GNOME Keyring on it, started through
// scripts/start-secret-service.sh and stopped with everything it activated.
namespace qv::test {

class PrivateKeyring {
public:
    enum class State { Unlocked, Locked };

    explicit PrivateKeyring(State state = State::Unlocked) {
        QProcess start;
        QStringList arguments{folder.path()};
        if (state == State::Locked)
            arguments << QStringLiteral("--locked");
        start.start(qv::test::qSourcePath("scripts/start-secret-service.sh"), arguments);
        if (!start.waitForFinished(20000) || start.exitCode() != 0) {
            error = QString::fromUtf8(start.readAllStandardError());
            return;
        }
        for (const QString& line : QString::fromUtf8(start.readAllStandardOutput()).split('\n')) {
            // 25 is the length of the prefix with its equals sign; later equals signs in the
            // address are kept.
            if (line.startsWith("DBUS_SESSION_BUS_ADDRESS="))
                address = line.mid(25);
            if (line.startsWith("QV_DBUS_PID="))
                busPid = line.mid(12).toInt();
            if (line.startsWith("QV_KEYRING_PID="))
                keyringPid = line.mid(15).toInt();
        }
    }
    ~PrivateKeyring() {
        // The keyring first: it would otherwise notice the bus going and linger.
        if (keyringPid > 0)
            ::kill(keyringPid, SIGTERM);
        if (busPid > 0)
            ::kill(busPid, SIGTERM);
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool ok() const { return !address.isEmpty() && busPid > 0 && keyringPid > 0; }

    // Removed after the destructor's body has signalled both processes, since members are
    // destroyed last.
    QTemporaryDir folder;
    QString address;
    QString error;
    // 0 means not started, and the destructor skips it.
    pid_t busPid = 0;
    pid_t keyringPid = 0;
};

}  // namespace qv::test
