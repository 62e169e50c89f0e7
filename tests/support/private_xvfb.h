#pragma once

#include <signal.h>

#include <QProcess>
#include <QString>

#include "support/qt_test_paths.h"

namespace qv::test {

// A private Xvfb of the given size, started through scripts/start-xvfb.sh and
// stopped with the object. `display` is empty when it could not start.
struct PrivateXvfb {
    explicit PrivateXvfb(const QString& size = QStringLiteral("640x480")) {
        QProcess start;
        start.start(qv::test::qSourcePath("scripts/start-xvfb.sh"), {size});
        start.waitForFinished(20000);
        const QStringList fields = QString::fromUtf8(start.readAllStandardOutput()).split(' ');
        if (start.exitCode() == 0 && fields.size() == 2) {
            display = ":" + fields[0].trimmed();
            pid = fields[1].trimmed().toInt();
        } else {
            error = QString::fromUtf8(start.readAllStandardError());
        }
    }
    ~PrivateXvfb() {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    bool ok() const { return !display.isEmpty(); }

    QString display;
    QString error;
    int pid = 0;
};

// openbox managing a display, started through scripts/start-openbox.sh and
// stopped with the object; `pid` is 0 when it could not start.
struct PrivateOpenbox {
    explicit PrivateOpenbox(const QString& display) {
        QProcess start;
        start.start(qv::test::qSourcePath("scripts/start-openbox.sh"), {display});
        start.waitForFinished(20000);
        if (start.exitCode() == 0)
            pid = QString::fromUtf8(start.readAllStandardOutput()).trimmed().toInt();
        else
            error = QString::fromUtf8(start.readAllStandardError());
    }
    ~PrivateOpenbox() {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
    PrivateOpenbox(const PrivateOpenbox&) = delete;
    PrivateOpenbox& operator=(const PrivateOpenbox&) = delete;

    bool ok() const { return pid > 0; }

    QString error;
    int pid = 0;
};

}  // namespace qv::test
