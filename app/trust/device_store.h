#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/settings/preference_keys.h"
#include "app/trust/device_list.h"
#include "protocol/bytes.h"

namespace qv {

class Preferences;
class SecretStore;

// What the host keeps of a device for its later reconnects.
struct DeviceKeys {
    Bytes publicKey;  // 65-byte uncompressed P-256 point
    Bytes secret;     // 32-byte paired secret
};

// The paired devices: the visible list in the preferences and one secret record
// per device in the secret store. A device is paired only while it is listed.
class DeviceStore {
public:
    using WallClock = std::function<qint64()>;  // milliseconds since the epoch

    static inline const QString kListKey = prefkeys::kDevices;
    static inline const QString kSecretPrefix = QStringLiteral("host.v2.device.");

    DeviceStore(Preferences& preferences, SecretStore& secrets, WallClock now = {});

    std::vector<PairedDevice> devices();
    // Whether a device with this id is in the list.
    bool isPaired(const QString& id);
    QCoro::Task<std::optional<DeviceKeys>> lookup(QString id);
    // `name` and `os` must already be sanitised.
    QCoro::Task<> add(QString id, QString name, QString os, Bytes deviceKey, Bytes secret);
    void rename(const QString& id, const QString& name);
    QCoro::Task<> remove(QString id);

private:
    void save(const std::vector<PairedDevice>& devices);
    void setAsideUnreadableList(const QString& text, const char* why);

    Preferences& preferences_;
    SecretStore& secrets_;
    WallClock now_;
};

}  // namespace qv
