#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

#include "app/ui/host_view.h"

namespace qv {

// The paired devices in stored order, as the window lists them: what each is
// doing, and which picture stands for it.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        AvatarRole,
        ActiveRole,
        SubtitleRole,
        ConnectedRole
    };

    struct Row {
        QString id;
        QString name;
        QString avatar;  // "phone", "tablet", "android", "laptop" or "devices"
        bool active = false;
        QString subtitle;
        bool connected = false;  // watching or not

        bool operator==(const Row&) const = default;
    };

    DeviceListModel(HostView host, QString language);

    // Which picture stands for a device of this name and operating system.
    static QString avatarFor(const QString& name, const QString& os);

    // Reads the devices and their connections again.
    void reload();
    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    bool isWatching(const QString& deviceId) const;

    HostView host_;
    QString language_;
    std::vector<Row> rows_;
};

}  // namespace qv
