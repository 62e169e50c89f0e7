#include "runner/lock_screen_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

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
    places.packagedProgram = QStringLiteral(QV_PACKAGED_SERVICE);
    // The package's unit runs the package's program; a copy outside the
    // package was installed into /opt.
    places.installedProgram =
        places.bundledProgram == places.packagedProgram
            ? places.packagedProgram
            : fromEnvironment("QUORLAVEN_SERVICE_PREFIX", QString::fromLatin1(kInstallDir)) + '/' +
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
    // What the window may offer to fix: only what the package's program can
    // do. Without it (a runner outside the package) an administrator
    // installs the service by hand, and the window offers nothing.
    const bool elevatable = canElevate();
    const auto offer = [elevatable](const char* state) {
        return QString::fromLatin1(elevatable ? state : "unavailable");
    };
    QString loadState;
    const QString unit = QString::fromLatin1(kUnitName);
    if (systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"), QStringLiteral("--value"), unit},
                  &loadState) != 0)
        return offer("stopped");  // no service manager to ask
    if (loadState != QLatin1String("loaded"))
        return offer("missing");
    if (systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), unit}) != 0)
        return offer("stopped");
    return contents(places_.bundledProgram) == contents(places_.installedProgram)
               ? QStringLiteral("ready")
               : offer("outdated");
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

bool LockScreenService::onlyRootCanChange(const QString& path) {
    QString at = QFileInfo(path).absoluteFilePath();
    for (bool file = true;; file = false) {
        struct stat info {};
        if (::lstat(QFile::encodeName(at).constData(), &info) != 0 || info.st_uid != 0 ||
            (file ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)))
            return false;
        if ((info.st_mode & 022) != 0 && (file || (info.st_mode & S_ISVTX) == 0))
            return false;
        if (at == QLatin1String("/"))
            return true;
        at = QFileInfo(at).path();
    }
}

bool LockScreenService::canElevate() const {
    return !places_.packagedProgram.isEmpty() && onlyRootCanChange(places_.packagedProgram);
}

bool LockScreenService::startElevated(const QStringList& arguments, Ended ended) const {
    if (!canElevate())
        return false;
    // Its own object, gone when pkexec ends: the run outlives the call, and
    // its end (declined or done) is what the window waits for.
    auto* run = new QProcess;
    run->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(run, &QProcess::finished, run,
                     [run, ended = std::move(ended)](int code, QProcess::ExitStatus status) {
                         if (ended)
                             ended(status == QProcess::NormalExit && code == 0);
                         run->deleteLater();
                     });
    run->start(places_.pkexec, QStringList{places_.packagedProgram} + arguments);
    if (!run->waitForStarted()) {
        delete run;
        return false;
    }
    return true;
}

bool LockScreenService::install(Ended ended) const {
    return startElevated({QStringLiteral("--install")}, std::move(ended));
}

bool LockScreenService::setAdminControl(bool on, Ended ended) const {
    return startElevated(
        {QStringLiteral("--admin-control"), on ? QStringLiteral("on") : QStringLiteral("off")},
        std::move(ended));
}

}  // namespace qv
