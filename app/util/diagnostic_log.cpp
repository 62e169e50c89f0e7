#include "app/util/diagnostic_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>

#include "app/util/linux/private_files.h"

namespace qv {

DiagnosticLog::DiagnosticLog(QString fileName, QString folder)
    : fileName_(std::move(fileName)), folder_(std::move(folder)) {}

QString DiagnosticLog::defaultFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quorlaven-host");
}

QString DiagnosticLog::timestamp(WallClock::time_point at) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(at.time_since_epoch());
    const std::time_t seconds = std::time_t(floor<std::chrono::seconds>(sinceEpoch).count());
    const auto micros = int((sinceEpoch - floor<std::chrono::seconds>(sinceEpoch)).count());
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec, micros / 1000);
    if (micros % 1000 != 0)
        std::snprintf(text + n, sizeof text - std::size_t(n), "%03d", micros % 1000);
    return QString::fromLatin1(text);
}

void DiagnosticLog::write(const QString& text, WallClock::time_point at) {
    makePrivateFolder(folder_);
    const QString path = filePath();
    const QFileInfo info(path);
    if (info.exists() && info.size() > kSizeLimit)
        QFile::remove(path);
    makePrivateFile(path);
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    file.write((timestamp(at) + ' ' + text + QStringLiteral("\r\n")).toUtf8());
    file.flush();
}

}  // namespace qv
