#pragma once

#include <sys/stat.h>

#include <QJsonObject>
#include <optional>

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
    // What identifies one version of the file: a change by anyone (another
    // process, a restore from a backup) changes at least one of these.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& o) const;
    };
    static std::optional<Stamp> stampOf(const QString& path);

    QJsonObject load() const;
    void save(const QJsonObject& records) const;

    QString folder_;
    // Every reconnect reads a record: the parsed file is kept while the file
    // on disk is unchanged (and old enough for that to be certain).
    mutable std::optional<Stamp> cachedStamp_;
    mutable QJsonObject cached_;
};

}  // namespace qv
