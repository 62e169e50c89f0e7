#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <memory>

namespace qv {

// Installs a downloaded package with the configured command (by default
// "pkexec apt-get install -y", a setting of the build), the package's path
// appended as one argument and no shell in between. The package's folder is
// removed once the command has ended, whatever its outcome.
class UpdateInstaller : public QObject {
    Q_OBJECT
public:
    // pkexec's answer when the person closed its authentication dialog.
    static constexpr int kDismissed = 126;

    explicit UpdateInstaller(QStringList command);
    static QStringList buildCommand();

    // False when the command could not be started; the folder is removed then too.
    bool start(const QString& package);
    bool running() const { return process_ != nullptr; }

signals:
    // exitCode is -1 when the command crashed.
    void finished(int exitCode);

private:
    void ended(int exitCode, QProcess::ExitStatus status);

    QStringList command_;
    std::unique_ptr<QProcess> process_;
    QString folder_;
};

}  // namespace qv
