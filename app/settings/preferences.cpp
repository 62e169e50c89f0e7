#include "app/settings/preferences.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/util/linux/private_files.h"

namespace qv {

// QSettings keeps values in memory and writes them back from the event loop,
// which is exactly the write-through this store needs.
Preferences::Preferences(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

std::unique_ptr<Preferences> Preferences::openUserStore() {
    auto settings =
        std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                    QStringLiteral("Quorlaven"), QStringLiteral("Quorlaven Host"));
    makePrivate(settings->fileName());
    return std::unique_ptr<Preferences>(new Preferences(std::move(settings)));
}

std::unique_ptr<Preferences> Preferences::openFile(const QString& path) {
    makePrivate(path);
    return std::unique_ptr<Preferences>(
        new Preferences(std::make_unique<QSettings>(path, QSettings::IniFormat)));
}

// The file holds the paired-device list. QSettings rewrites it through a
// temporary file that takes over the permissions of the file it replaces, so
// making the file private once, before the first write, keeps it private.
void Preferences::makePrivate(const QString& path) {
    makePrivateFolder(QFileInfo(path).absolutePath());
    makePrivateFile(path);
}

std::optional<QString> Preferences::text(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> Preferences::flag(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (!value.isValid())
        return std::nullopt;
    // INI files keep every value as text.
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> Preferences::integer(const QString& key) const {
    const QVariant value = settings_->value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

void Preferences::setText(const QString& key, const QString& value) {
    settings_->setValue(key, value);
}

void Preferences::setFlag(const QString& key, bool value) {
    settings_->setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::setInteger(const QString& key, qint64 value) {
    settings_->setValue(key, QString::number(value));
}

void Preferences::remove(const QString& key) {
    settings_->remove(key);
}

bool Preferences::flush() {
    if (settings_->status() != QSettings::NoError) {
        // QSettings reports its first error for good, so after a failed write
        // (a full disk) a fresh object on the same file, holding everything
        // this one holds in memory, tells whether this write gets through.
        auto fresh = std::make_unique<QSettings>(settings_->fileName(), QSettings::IniFormat);
        const QStringList keys = settings_->allKeys();
        for (const QString& key : fresh->allKeys()) {
            if (!keys.contains(key))
                fresh->remove(key);
        }
        for (const QString& key : keys)
            fresh->setValue(key, settings_->value(key));
        settings_ = std::move(fresh);
    }
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

}  // namespace qv
