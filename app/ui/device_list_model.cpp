/*
 * Builds a fresh row list from the device store, the server's connections and the viewer registry,
 * and swaps it in only when it differs from the current one. Views then read the rows through
 * named roles. The model does not watch the host objects itself, so its owner has to call `reload`
 * after a change.
 */
#include "app/ui/device_list_model.h"

#include "app/connection/control_connection.h"
#include "app/connection/host_server.h"
#include "app/stream/viewer_registry.h"
#include "app/trust/device_store.h"
#include "app/ui/date_text.h"
#include "app/ui/host_view.h"

namespace qv {

DeviceListModel::DeviceListModel(HostView host, QString language)
    : host_(host), language_(std::move(language)) {}

// The name is tested before the system, so "Work iPhone" gives "phone" whatever `os` says; a pair
// that matches nothing falls back to "devices".
QString DeviceListModel::avatarFor(const QString& name, const QString& os) {
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String("iphone")))
        return QStringLiteral("phone");
    if (lower.contains(QLatin1String("ipad")))
        return QStringLiteral("tablet");
    if (os == QLatin1String("android"))
        return QStringLiteral("android");
    if (os == QLatin1String("macos"))
        return QStringLiteral("laptop");
    return QStringLiteral("devices");
}

// If a device has several connections, one in the viewer registry is enough.
bool DeviceListModel::isWatching(const QString& deviceId) const {
    for (const auto& connection : host_.server.connections()) {
        if (connection->deviceId() == deviceId && host_.viewers.contains(*connection))
            return true;
    }
    return false;
}

void DeviceListModel::reload() {
    std::vector<Row> rows;
    for (const PairedDevice& device : host_.devices.devices()) {
        Row row{
            device.id, device.name, avatarFor(device.name, device.os), isWatching(device.id), {}};
        row.subtitle = row.active ? qtTrId("viewingYourScreen")
                                  : qtTrId("pairedOn").arg(mediumDate(device.at, language_));
        row.connected = host_.server.isConnected(device.id);
        rows.push_back(std::move(row));
    }
    // A reset makes views rebuild their items, so an unchanged list must not cause one.
    if (rows == rows_)
        return;
    // Compared before the move, while both lists are still there. A renamed device resets the
    // model but does not emit `countChanged`.
    const bool countChanges = rows.size() != rows_.size();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
        case IdRole:
            return row.id;
        case NameRole:
        case Qt::DisplayRole:
            return row.name;
        case AvatarRole:
            return row.avatar;
        case ActiveRole:
            return row.active;
        case ConnectedRole:
            return row.connected;
        case SubtitleRole:
            return row.subtitle;
    }
    return {};
}

QHash<int, QByteArray> DeviceListModel::roleNames() const {
    return {{IdRole, "deviceId"},   {NameRole, "name"},         {AvatarRole, "avatar"},
            {ActiveRole, "active"}, {SubtitleRole, "subtitle"}, {ConnectedRole, "connected"}};
}

}  // namespace qv
