#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace qv {

// The per-user key-value store of the application's few settings. Values are
// read once and served from memory; changes apply at once and reach the disk
// shortly after, off the caller's path.
class Preferences {
public:
    // The user's store ($XDG_CONFIG_HOME/Quorlaven/Quorlaven Host.ini).
    static std::unique_ptr<Preferences> openUserStore();
    // A store kept in the given INI file (tests, second instances).
    static std::unique_ptr<Preferences> openFile(const QString& path);

    std::optional<QString> text(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;

    void setText(const QString& key, const QString& value);
    void setFlag(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void remove(const QString& key);

    // Writes pending changes now and reports whether the store could be written.
    bool flush();

    QString fileName() const { return settings_->fileName(); }

private:
    explicit Preferences(std::unique_ptr<QSettings> settings);
    static void makePrivate(const QString& path);

    std::unique_ptr<QSettings> settings_;
};

}  // namespace qv
