/*
 * Picks the backend for paired-device secrets from the kind remembered in the preferences, the
 * stored device list and whether a Secret Service answers. Without paired devices the remembered
 * kind is ignored and the keyring is probed afresh. The choice is written back, so a later start
 * with paired devices can return to the same backend.
 */
#include "app/trust/secret_store.h"

#include <QLoggingCategory>

#include "app/settings/preference_keys.h"
#include "app/settings/preferences.h"
#include "app/trust/fallback_secret_store.h"
#include "app/trust/file_secret_store.h"
#include "app/trust/libsecret/secret_service_store.h"
#include "protocol/json_util.h"

namespace qv {

Q_LOGGING_CATEGORY(lcSecrets, "qv.secrets")

namespace {

// Absent, unparsable, non-array and empty values all count as no devices: "[]" gives false, an
// array with one entry gives true.
bool hasPairedDevices(const Preferences& preferences) {
    const std::optional<QString> text = preferences.text(prefkeys::kDevices);
    if (!text)
        return false;
    const std::optional<Json> list = parseJson(asBytes(text->toStdString()));
    return list && list->is_array() && !list->empty();
}

}  // namespace

std::unique_ptr<SecretStore> SecretStore::openDefault(const QString& fallbackFolder,
                                                      Preferences& preferences) {
    const std::optional<QString> remembered = preferences.text(prefkeys::kSecretStore);
    const bool keepRemembered = remembered && hasPairedDevices(preferences);
    std::unique_ptr<SecretStore> store;
    QString why;
    auto keyring = [&] {
        return std::make_unique<FallbackSecretStore>(std::make_unique<SecretServiceStore>(),
                                                     fallbackFolder);
    };
    // The word saved below comes from the FallbackSecretStore wrapper, so it has to report the
    // same kind as SecretServiceStore for this match to hold at the next start.
    if (keepRemembered && *remembered == SecretServiceStore().kind()) {
        store = keyring();
        why = QStringLiteral("it already holds the paired devices' secrets");
        if (!SecretServiceStore::sessionBusAddress()) {
            qCWarning(lcSecrets) << "the paired devices' secrets are in the desktop's Secret "
                                    "Service, but this session has no session bus: they cannot "
                                    "reconnect and new pairings fail until the host runs in "
                                    "the desktop session";
        }
    } else if (keepRemembered) {
        // Any other remembered word lands here without a probe, even if a keyring would answer
        // now, because the existing secrets are expected in the file.
        store = std::make_unique<FileSecretStore>(fallbackFolder);
        why = QStringLiteral("it already holds the paired devices' secrets");
    } else if (SecretServiceStore::available()) {
        store = keyring();
        why = QStringLiteral("it answers on the session bus");
    } else {
        store = std::make_unique<FileSecretStore>(fallbackFolder);
        why = SecretServiceStore::sessionBusAddress()
                  ? QStringLiteral("no Secret Service answers on the session bus")
                  : QStringLiteral("there is no session bus");
    }
    preferences.setText(prefkeys::kSecretStore, store->kind());
    qCInfo(lcSecrets).noquote() << "paired-device secrets are kept in" << store->description()
                                << "(" + why + ")";
    return store;
}

}  // namespace qv
