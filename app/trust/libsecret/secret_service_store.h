#pragma once

#include <chrono>
#include <memory>

#include "app/trust/secret_store.h"

namespace qv {

// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet's
// bridge ...) through libsecret. Its blocking calls run on threads of their
// own and are cancelled when the keyring does not answer in time: a locked
// keyring waits for an unlock prompt that nobody may ever see.
class SecretServiceStore final : public SecretStore {
public:
    static constexpr std::chrono::seconds kCallLimit{15};
    static constexpr std::chrono::seconds kProbeLimit{5};

    // The session bus that is really there: DBUS_SESSION_BUS_ADDRESS, else the
    // user's bus socket in XDG_RUNTIME_DIR. Never one that would have to be
    // started (an autolaunched bus outlives the host and prompts on a display
    // nobody watches).
    static std::optional<QString> sessionBusAddress();

    // True when a Secret Service answers on that bus within `limit`. Waits
    // at most `limit`; call it before the event loop runs.
    static bool available(std::chrono::milliseconds limit = kProbeLimit);

    // Without a session bus every operation fails at once with a message.
    explicit SecretServiceStore(std::chrono::milliseconds callLimit = kCallLimit);
    // Cancels the calls still running, which takes down a prompt the
    // keyring shows for them: the program may be ending.
    ~SecretServiceStore() override;

    QString description() const override;
    QString kind() const override { return QStringLiteral("secret-service"); }
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    struct CallsInFlight;

private:
    std::optional<QString> busAddress_;
    std::chrono::milliseconds callLimit_;
    // Shared with the calls, which may end after the store is gone.
    std::shared_ptr<CallsInFlight> calls_;
};

}  // namespace qv
