#pragma once

#include <QJsonObject>

#include "app/trust/secret_store.h"

namespace qv {

// Secrets in one JSON file that only the user can open (folder 0700, file
// 0600), for machines without a Secret Service. Keys never become paths.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(QString folder);

    QString description() const override;
    QString kind() const override { return QStringLiteral("file"); }
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QString filePath() const;

private:
    QJsonObject load() const;
    void save(const QJsonObject& records) const;

    QString folder_;
};

}  // namespace qv
