#pragma once

#include "app/trust/secret_store.h"

namespace qv {

// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet's
// bridge ...) through libsecret. Its blocking calls run on worker threads.
class SecretServiceStore final : public SecretStore {
public:
    // True when a Secret Service answers on the session bus.
    static bool available();

    QString description() const override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

}  // namespace qv
