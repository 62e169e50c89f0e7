#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <memory>

#include "app/update/update_offer.h"

namespace qv {

// Installs a downloaded package with the configured command (by default the
// packaged service program's "--install-update" role through pkexec, a
// setting of the build), no shell in between. Appended are the package's
// path, the offer's build, digest and Base64 signature: the root program
// copies the package into a folder of its own and checks it there again, so
// a file swapped in the user's folder after the user's check is refused. The
// package's folder is removed once the command has ended, whatever its outcome.
class UpdateInstaller : public QObject {
    Q_OBJECT
public:
    // pkexec's answer when the person closed its authentication dialog.
    static constexpr int kDismissed = 126;

    explicit UpdateInstaller(QStringList command);
    static QStringList buildCommand();

    // False when the command could not be started; the folder is removed then too.
    bool start(const QString& package, const UpdateOffer& offer);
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
