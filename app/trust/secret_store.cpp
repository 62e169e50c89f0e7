#include "app/trust/secret_store.h"

#include <QLoggingCategory>

#include "app/trust/file_secret_store.h"
#include "app/trust/secret_service_store.h"

namespace qv {

Q_LOGGING_CATEGORY(lcSecrets, "qv.secrets")

std::unique_ptr<SecretStore> SecretStore::openDefault(const QString& fallbackFolder) {
    std::unique_ptr<SecretStore> store;
    if (SecretServiceStore::available()) {
        store = std::make_unique<SecretServiceStore>();
    } else {
        store = std::make_unique<FileSecretStore>(fallbackFolder);
    }
    qCInfo(lcSecrets) << "paired-device secrets are kept in" << store->description();
    return store;
}

}  // namespace qv
