/*
 * Joins a keyring and a file into one secret store: writes try the keyring first and turn to the
 * file when it throws, while reads ask the file first. Only std::runtime_error counts as a store
 * failing; other exceptions go straight to the caller.
 */
#include "app/trust/fallback_secret_store.h"

#include <QLoggingCategory>
#include <stdexcept>

namespace qv {

Q_DECLARE_LOGGING_CATEGORY(lcSecrets)

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> keyring,
                                         QString fallbackFolder)
    : keyring_(std::move(keyring)), file_(std::move(fallbackFolder)) {}

QString FallbackSecretStore::description() const {
    return keyring_->description() + QStringLiteral(", else the ") + file_.description();
}

QCoro::Task<std::optional<QString>> FallbackSecretStore::read(QString key) {
    // The file first: it never prompts, and a secret is in only one of them.
    std::optional<std::string> fileError;
    try {
        std::optional<QString> value = co_await file_.read(key);
        if (value)
            co_return value;
    } catch (const std::runtime_error& e) {
        // Remembered, not thrown yet, because the keyring may still have the secret.
        fileError = e.what();
    }
    std::optional<QString> value = co_await keyring_->read(key);
    // With the file unreadable, an empty answer from the keyring does not prove the secret is
    // absent, so the caller gets the error instead of "not found".
    if (!value && fileError)
        throw std::runtime_error(*fileError);
    co_return value;
}

QCoro::Task<> FallbackSecretStore::write(QString key, QString value) {
    QString reason;
    // C++ does not allow co_await inside a catch handler, so the outcome is noted here and the
    // fallback runs after the try block.
    bool stored = false;
    try {
        co_await keyring_->write(key, value);
        stored = true;
    } catch (const std::runtime_error& e) {
        reason = QString::fromStdString(e.what());
    }
    if (stored) {
        // A copy left in the file by an earlier pairing would be read first.
        try {
            if (co_await file_.read(key))
                co_await file_.remove(key);
        } catch (const std::runtime_error& e) {
            // The new value is already in the keyring, so a failed cleanup is logged and the write
            // still succeeds.
            qCWarning(lcSecrets) << "an old copy of a secret stays in the file:" << e.what();
        }
        co_return;
    }
    std::optional<std::string> fileError;
    try {
        // Should the keyring hold an older value for this key, the copy written here wins, as
        // read() asks the file first.
        co_await file_.write(key, value);
    } catch (const std::runtime_error& e) {
        fileError = e.what();
    }
    if (fileError)
        throw std::runtime_error(reason.toStdString() + "; and " + *fileError);
    if (!noticed_) {
        // Later fallbacks of this object stay quiet; the flag is set even when no notice callback
        // is installed.
        noticed_ = true;
        qCWarning(lcSecrets).noquote() << "the keyring could not take a pairing's secret (" +
                                              reason + "); pairings are kept in the " +
                                              file_.description() + " instead";
        if (notice_)
            notice_(reason);
    }
}

QCoro::Task<> FallbackSecretStore::remove(QString key) {
    std::optional<std::string> fileError;
    try {
        co_await file_.remove(key);
    } catch (const std::runtime_error& e) {
        // Held back until the keyring has been asked too, so a broken file does not keep the
        // secret's keyring copy alive.
        fileError = e.what();
    }
    co_await keyring_->remove(key);
    if (fileError)
        throw std::runtime_error(*fileError);
}

}  // namespace qv
