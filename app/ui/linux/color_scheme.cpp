/*
 * Follows the desktop's colour preference over the session bus. The constructor subscribes to
 * changes and sends one asynchronous read; both results pass through `apply`, which unwraps the
 * value and hands it to `setDark`. Without a bus connection or a valid reply the current value
 * stays, which is light at first.
 */
#include "app/ui/linux/color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace qv {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants, depending on its version.
QVariant unwrap(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

ColorScheme::ColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before reading, so a change made during the read is not missed. The slot is
    // looked up by its text signature, which must follow any change to `settingChanged`.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // Asked without waiting: a missing portal must not hold up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    // The reply may take up to 2000 ms. The watcher is a child of this object, so it goes too if
    // this object is destroyed first.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                QDBusPendingReply<QDBusVariant> reply = *call;
                if (!reply.isError())
                    apply(reply.value().variant());
                call->deleteLater();
            });
}

void ColorScheme::setDark(bool dark) {
    // The read and the signal may report the same value; observers then hear of it once.
    if (dark == dark_)
        return;
    dark_ = dark;
    emit darkChanged();
}

void ColorScheme::settingChanged(const QString& group, const QString& key,
                                 const QDBusVariant& value) {
    if (group == kGroup && key == kKey)
        apply(value.variant());
}

void ColorScheme::apply(const QVariant& value) {
    // 1 prefers dark, 2 prefers light, 0 has no preference.
    setDark(unwrap(value).toUInt() == 1);
}

}  // namespace qv
