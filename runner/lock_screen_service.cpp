#include "runner/lock_screen_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace qv {
namespace {

QString fromEnvironment(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// A file that cannot be read counts as empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

LockScreenService::LockScreenService(Places places) : places_(std::move(places)) {}

LockScreenService LockScreenService::forThisProgram() {
    Places places;
    places.settingsFile = fromEnvironment("QUORLAVEN_SERVICE_SETTINGS", QString::fromLatin1(kSettingsFile));
    places.bundledProgram = QCoreApplication::applicationDirPath() + '/' + QLatin1String(kProgramName);
    places.installedProgram = fromEnvironment("QUORLAVEN_SERVICE_PREFIX", QString::fromLatin1(kInstallDir)) + '/' +
                              QLatin1String(kProgramName);
    places.systemctl = fromEnvironment("QUORLAVEN_SYSTEMCTL", places.systemctl);
    return LockScreenService(std::move(places));
}

int LockScreenService::systemctl(const QStringList& arguments, QString* output) const {
    QProcess process;
    process.start(places_.systemctl, arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitCode();
}

QString LockScreenService::state() const {
    if (!QFileInfo(places_.bundledProgram).isFile())
        return QStringLiteral("unavailable");
    QString loadState;
    const QString unit = QString::fromLatin1(kUnitName);
    if (systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"), QStringLiteral("--value"), unit},
                  &loadState) != 0)
        return QStringLiteral("stopped");  // no service manager to ask
    if (loadState != QLatin1String("loaded"))
        return QStringLiteral("missing");
    if (systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), unit}) != 0)
        return QStringLiteral("stopped");
    return contents(places_.bundledProgram) == contents(places_.installedProgram) ? QStringLiteral("ready")
                                                                                : QStringLiteral("outdated");
}

bool LockScreenService::adminControl() const {
    QFile file(places_.settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed() == "AdminControl=1")
            return true;
    }
    return false;
}

bool LockScreenService::startElevated(const QString& program, const QStringList& arguments) const {
    if (!QFileInfo(program).isFile())
        return false;
    return QProcess::startDetached(places_.pkexec, QStringList{program} + arguments);
}

bool LockScreenService::install() const {
    return startElevated(places_.bundledProgram, {QStringLiteral("--install")});
}

bool LockScreenService::setAdminControl(bool on) const {
    return startElevated(places_.installedProgram,
                         {QStringLiteral("--admin-control"), on ? QStringLiteral("on") : QStringLiteral("off")});
}

}  // namespace qv
