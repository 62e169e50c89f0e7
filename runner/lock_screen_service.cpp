#include "runner/lock_screen_service.h"

#include <QFile>

namespace qv {

LockScreenService::LockScreenService(QString settingsFile)
    : settingsFile_(std::move(settingsFile)) {}

LockScreenService LockScreenService::forThisProgram() {
    return LockScreenService(QString::fromLatin1(kSettingsFile));
}

QString LockScreenService::state() const {
    // This build does not ship the service program, and without it there is
    // nothing to install or supervise.
    return QStringLiteral("unavailable");
}

bool LockScreenService::adminControl() const {
    QFile file(settingsFile_);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed() == "AdminControl=1")
            return true;
    }
    return false;
}

// Neither can start a program this build does not ship.
bool LockScreenService::install() const {
    return false;
}

bool LockScreenService::setAdminControl(bool) const {
    return false;
}

}  // namespace qv
