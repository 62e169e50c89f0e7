#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class Preferences;

// The per-user store for secrets that must not sit in the plain settings file.
// Every operation may fail with std::runtime_error, whose text is fit to show.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // What backs this store, for the log.
    virtual QString description() const = 0;
    // A short fixed word naming the backend, remembered in the preferences.
    virtual QString kind() const = 0;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // Called once when a secret had to go elsewhere than this store's first
    // choice, with the reason; stores that have no second place never call it.
    virtual void setFallbackNotice(std::function<void(const QString& reason)>) {}

    // Chooses the store once, at start-up, and logs the choice. While devices
    // are paired, the store their secrets went to stays chosen even when it
    // cannot be reached now, so its failures are visible instead of new
    // secrets silently going elsewhere. Otherwise: the desktop's Secret
    // Service when a session bus is there and it answers, else a file only
    // the user can read, in `fallbackFolder`. A keyring keeps that file
    // behind it for the secrets it cannot take.
    static std::unique_ptr<SecretStore> openDefault(const QString& fallbackFolder,
                                                    Preferences& preferences);
};

}  // namespace qv
