#include "app/status/host_commands.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "app/connection/control_connection.h"
#include "app/connection/host_server.h"
#include "app/settings/preference_keys.h"
#include "app/settings/preferences.h"
#include "app/trust/device_store.h"
#include "app/trust/pairing_status.h"

namespace qv {

namespace {

QJsonObject seenTimes(const Preferences& preferences) {
    const std::optional<QString> text = preferences.text(prefkeys::kDevicesSeen);
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
}

}  // namespace

HostCommands::HostCommands(HostServer& server, PairingStatus& pairing, DeviceStore& devices,
                           Preferences& preferences, WallClock now)
    : server_(server),
      pairing_(pairing),
      devices_(devices),
      preferences_(preferences),
      now_(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch(); }) {
    QObject::connect(&server_, &HostServer::connectionClosed, &server_,
                     [this](ControlConnection& connection) {
                         if (!connection.deviceId().isEmpty())
                             recordSeen(connection.deviceId());
                     });
}

void HostCommands::recordSeen(const QString& deviceId) {
    QJsonObject seen = seenTimes(preferences_);
    // Only paired devices are kept: an unpaired one's time goes with the next write.
    QJsonObject kept;
    for (const PairedDevice& device : devices_.devices())
        if (seen.contains(device.id))
            kept.insert(device.id, seen.value(device.id));
    kept.insert(deviceId, double(now_()));
    preferences_.setText(prefkeys::kDevicesSeen,
                         QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
}

QString HostCommands::deviceList() {
    const QJsonObject seen = seenTimes(preferences_);
    QJsonArray list;
    for (const PairedDevice& device : devices_.devices()) {
        const bool connected = server_.isConnected(device.id);
        list.append(
            QJsonObject{{"id", device.id},
                        {"name", device.name},
                        {"os", device.os},
                        {"at", double(device.at)},
                        {"seen", connected ? QJsonValue(double(now_())) : seen.value(device.id)},
                        {"connected", connected}});
    }
    return QStringLiteral("ok ") +
           QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QString HostCommands::run(const QString& line) {
    const QString command = line.section(' ', 0, 0);
    const QString deviceId = QUrl::fromPercentEncoding(line.section(' ', 1).toLatin1());
    if (command == QLatin1String("approve") || command == QLatin1String("deny")) {
        return pairing_.approvals().decide(command == QLatin1String("approve"))
                   ? QStringLiteral("ok")
                   : QStringLiteral("no pairing request is waiting");
    }
    if (command == QLatin1String("show"))
        return QStringLiteral("ok");
    if (command == QLatin1String("devices"))
        return deviceList();
    if (command == QLatin1String("disconnect") || command == QLatin1String("unpair")) {
        if (!devices_.isPaired(deviceId))
            return QStringLiteral("no paired device has this id");
        if (command == QLatin1String("disconnect")) {
            server_.disconnectDevice(deviceId);
        } else {
            unpair(deviceId);
        }
        return QStringLiteral("ok");
    }
    return QStringLiteral("unknown command");
}

QCoro::Task<> HostCommands::unpair(QString deviceId) {
    co_await devices_.remove(deviceId);
    server_.closeDevice(deviceId);
}

}  // namespace qv
