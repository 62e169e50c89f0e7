#include "runner/autostart_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace qv {
namespace {

constexpr qint64 kLongestEntry = 64 * 1024;

// One argument of an Exec key: quoted, with the characters that are special
// inside quotes escaped, then the string escaping every desktop-entry value has.
QString execArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted = '"' + quoted + '"';
    quoted.replace('\\', QStringLiteral("\\\\"));
    return quoted;
}

}  // namespace

AutostartEntry::AutostartEntry(QString program, QString configFolder)
    : program_(std::move(program)), configFolder_(std::move(configFolder)) {}

AutostartEntry AutostartEntry::forThisProgram() {
    return AutostartEntry(QCoreApplication::applicationFilePath(),
                          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString AutostartEntry::command() const {
    return execArgument(program_) + QStringLiteral(" --background");
}

QString AutostartEntry::path() const {
    return configFolder_ + QStringLiteral("/autostart/quorlaven-host.desktop");
}

bool AutostartEntry::installed() const {
    const QString here = QFileInfo(program_).canonicalFilePath();
    return !here.isEmpty() &&
           here == QFileInfo(QStringLiteral(QV_INSTALLED_PROGRAM)).canonicalFilePath();
}

bool AutostartEntry::isOn() const {
    QFile file(path());
    if (file.size() > kLongestEntry || !file.open(QIODevice::ReadOnly))
        return false;
    bool inMainGroup = false;
    bool commandMatches = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith('[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        if (line.startsWith(QLatin1String("Exec=")))
            commandMatches = line.mid(5) == command();
        // A desktop or the user may switch an entry off without removing it.
        if (line == QLatin1String("Hidden=true") ||
            line == QLatin1String("X-GNOME-Autostart-enabled=false"))
            return false;
    }
    return commandMatches;
}

bool AutostartEntry::set(bool on) const {
    if (!on)
        return !QFile::exists(path()) || QFile::remove(path());
    if (!QDir().mkpath(configFolder_ + QStringLiteral("/autostart")))
        return false;
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Quorlaven Host\n"
                              "Comment=Lets your phones and tablets see and use this computer\n"
                              "Exec=%1\n"
                              "Icon=quorlaven-host\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(command());
    file.write(entry.toUtf8());
    return file.commit();
}

}  // namespace qv
