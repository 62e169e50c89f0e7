#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

// The per-user store for secrets that must not sit in the plain settings file.
// Every operation may fail with std::runtime_error.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // What backs this store, for the log.
    virtual QString description() const = 0;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // The desktop's Secret Service when one answers, otherwise a file only the
    // user can read, in `fallbackFolder`.
    static std::unique_ptr<SecretStore> openDefault(const QString& fallbackFolder);
};

}  // namespace qv
