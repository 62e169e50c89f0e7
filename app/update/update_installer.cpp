#include "app/update/update_installer.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

UpdateInstaller::UpdateInstaller(QStringList command) : command_(std::move(command)) {}

QStringList UpdateInstaller::buildCommand() {
    return QProcess::splitCommand(QStringLiteral(QV_UPDATE_INSTALL_COMMAND));
}

bool UpdateInstaller::start(const QString& package, const UpdateOffer& offer) {
    folder_ = QFileInfo(package).absolutePath();
    if (command_.isEmpty() || process_) {
        QDir(folder_).removeRecursively();
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(command_.first());
    const QByteArray signature(reinterpret_cast<const char*>(offer.signature.data()),
                               static_cast<qsizetype>(offer.signature.size()));
    process_->setArguments(command_.mid(1)
                           << package << QString::number(offer.build) << offer.sha256
                           << QString::fromLatin1(signature.toBase64()));
    // pkexec asks on the desktop; the command's own output has no reader.
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_.get(), &QProcess::finished, this, &UpdateInstaller::ended);
    process_->start();
    if (!process_->waitForStarted()) {
        process_.reset();
        QDir(folder_).removeRecursively();
        return false;
    }
    return true;
}

void UpdateInstaller::ended(int exitCode, QProcess::ExitStatus status) {
    process_.release()->deleteLater();
    QDir(folder_).removeRecursively();
    emit finished(status == QProcess::NormalExit ? exitCode : -1);
}

}  // namespace qv
