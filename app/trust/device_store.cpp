#include "app/trust/device_store.h"

#include <QDateTime>
#include <QLoggingCategory>

#include "app/settings/preferences.h"
#include "app/trust/device_list.h"
#include "app/trust/secret_store.h"
#include "protocol/base64.h"
#include "protocol/json_util.h"

namespace qv {

Q_LOGGING_CATEGORY(lcDevices, "qv.devices")

DeviceStore::DeviceStore(Preferences& preferences, SecretStore& secrets, WallClock now)
    : preferences_(preferences), secrets_(secrets), now_(std::move(now)) {
    if (!now_)
        now_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

std::vector<PairedDevice> DeviceStore::devices() {
    const std::optional<QString> text = preferences_.text(kListKey);
    if (!text)
        return {};
    try {
        return readDeviceList(*text);
    } catch (const std::exception& e) {
        setAsideUnreadableList(*text, e.what());
        return {};
    }
}

// A damaged list must not silently unpair everyone: keep it where a person
// (or a later version) can recover it, and carry on with an empty list.
void DeviceStore::setAsideUnreadableList(const QString& text, const char* why) {
    const QString backupKey =
        QStringLiteral("%1.unreadable.%2").arg(kListKey).arg(QDateTime::currentMSecsSinceEpoch());
    preferences_.setText(backupKey, text);
    preferences_.remove(kListKey);
    qCWarning(lcDevices) << "the paired-device list could not be read (" << why
                         << "); it was kept as" << backupKey << "and the list starts empty";
}

void DeviceStore::save(const std::vector<PairedDevice>& devices) {
    // Written through at once: a pairing must not be confirmed to the device
    // while its entry only lives in memory (a full disk, say). On failure the
    // list in memory goes back to what the file still holds.
    const std::optional<QString> before = preferences_.text(kListKey);
    preferences_.setText(kListKey, writeDeviceList(devices));
    if (!preferences_.flush()) {
        if (before)
            preferences_.setText(kListKey, *before);
        else
            preferences_.remove(kListKey);
        throw std::runtime_error("the paired-device list could not be written to " +
                                 preferences_.fileName().toStdString());
    }
}

bool DeviceStore::isPaired(const QString& id) {
    const std::vector<PairedDevice> listed = devices();
    return std::any_of(listed.begin(), listed.end(),
                       [&](const PairedDevice& d) { return d.id == id; });
}

QCoro::Task<std::optional<DeviceKeys>> DeviceStore::lookup(QString id) {
    if (!isPaired(id)) {
        co_return std::nullopt;
    }
    try {
        const std::optional<QString> record = co_await secrets_.read(kSecretPrefix + id);
        if (!record) {
            // Listed but without its secret: the store was replaced or lost
            // its contents (a keyring that went away, say). The entry stays,
            // so the device reconnects once the store is back.
            qCWarning(lcDevices).noquote()
                << "the paired device" << id << "has no secret in" << secrets_.description()
                << "and cannot reconnect until the secret is back there; it stays paired";
            co_return std::nullopt;
        }
        const std::optional<Json> object = parseJsonObject(asBytes(record->toStdString()));
        if (!object)
            co_return std::nullopt;
        const Json s = object->value("s", Json());
        const Json k = object->value("k", Json());
        if (!s.is_string() || !k.is_string())
            co_return std::nullopt;
        std::optional<Bytes> secret = base64Decode(s.get<std::string>());
        std::optional<Bytes> key = base64Decode(k.get<std::string>());
        if (!secret || !key)
            co_return std::nullopt;
        co_return DeviceKeys{std::move(*key), std::move(*secret)};
    } catch (const std::exception& e) {
        qCWarning(lcDevices).noquote()
            << "the secret of the paired device" << id
            << "could not be read, so it cannot reconnect now; it stays paired:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<> DeviceStore::add(QString id, QString name, QString os, Bytes deviceKey,
                               Bytes secret) {
    const Json record{{"s", base64Encode(secret)}, {"k", base64Encode(deviceKey)}};
    // The secret goes first, so a listed device never lacks it.
    co_await secrets_.write(kSecretPrefix + id, QString::fromStdString(writeJson(record)));
    std::vector<PairedDevice> list = devices();
    std::erase_if(list, [&](const PairedDevice& d) { return d.id == id; });
    list.push_back(PairedDevice{id, name, os, now_()});
    save(list);
}

void DeviceStore::rename(const QString& id, const QString& name) {
    std::vector<PairedDevice> list = devices();
    for (PairedDevice& d : list) {
        if (d.id == id && d.name != name) {
            d.name = name;
            save(list);
            return;
        }
    }
}

QCoro::Task<> DeviceStore::remove(QString id) {
    co_await secrets_.remove(kSecretPrefix + id);
    std::vector<PairedDevice> list = devices();
    std::erase_if(list, [&](const PairedDevice& d) { return d.id == id; });
    save(list);
}

}  // namespace qv
