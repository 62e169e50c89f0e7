#pragma once

#include <functional>
#include <memory>

#include "app/trust/file_secret_store.h"

namespace qv {

// The desktop's keyring with the user-only file behind it: a secret the
// keyring cannot take in time (no collection, locked, no answer) goes to the
// file instead of failing the pairing, and reads look in both. The first
// such write is reported once, with the keyring's reason.
class FallbackSecretStore final : public SecretStore {
public:
    using FallbackNotice = std::function<void(const QString& reason)>;

    FallbackSecretStore(std::unique_ptr<SecretStore> keyring, QString fallbackFolder);

    void setFallbackNotice(FallbackNotice notice) override { notice_ = std::move(notice); }

    QString description() const override;
    // The keyring's: the choice remembered in the preferences stays the keyring.
    QString kind() const override { return keyring_->kind(); }
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    std::unique_ptr<SecretStore> keyring_;
    FileSecretStore file_;
    FallbackNotice notice_;
    bool noticed_ = false;
};

}  // namespace qv
