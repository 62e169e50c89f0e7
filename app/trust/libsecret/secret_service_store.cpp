// GLib's headers use the word "signals", which Qt defines as a macro: they go first.
#include <libsecret/secret.h>

#include "app/trust/libsecret/secret_service_store.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCoroFuture>
#include <QFile>
#include <QTimer>
#include <QPromise>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qv {

struct SecretServiceStore::CallsInFlight {
    std::vector<std::shared_ptr<GCancellable>> cancellables;
};

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        "org.quorlaven.Host.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &value;
}

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct SecretTextDeleter {
    void operator()(gchar* text) const { secret_password_free(text); }
};

// Shared between the event loop (which cancels) and the worker (which waits).
using Cancellable = std::shared_ptr<GCancellable>;

Cancellable makeCancellable() {
    return Cancellable(g_cancellable_new(), [](GCancellable* c) { g_object_unref(c); });
}

// Exceptions do not cross the worker thread intact, so workers return their error text.
struct Outcome {
    std::optional<QString> value;
    std::string error;
    bool cancelled = false;
};

// The keyring answers for an alias whose collection was never made (no
// login keyring yet) with an unknown object or method.
bool collectionMissing(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT);
}

Outcome failure(const char* what, GError* raw) {
    ErrorPtr error(raw);
    if (!error)
        return Outcome{std::nullopt, std::string(what) + ": the keyring refused", false};
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return Outcome{std::nullopt, {}, true};
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return Outcome{std::nullopt, std::string(what) + ": the keyring is locked", false};
    if (collectionMissing(error.get()))
        return Outcome{std::nullopt, std::string(what) + ": the keyring has no default collection",
                       false};
    return Outcome{std::nullopt, std::string(what) + ": " + error->message, false};
}

// The blocking libsecret calls, run on worker threads.
Outcome lookupBlocking(QByteArray key, Cancellable cancel) {
    GError* error = nullptr;
    std::unique_ptr<gchar, SecretTextDeleter> text(secret_password_lookup_sync(
        schema(), cancel.get(), &error, "key", key.constData(), nullptr));
    if (error)
        return failure("reading a secret", error);
    if (!text)
        return Outcome{};
    return Outcome{QString::fromUtf8(text.get()), {}, false};
}

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectDeleter>;

// Makes the default collection through the keyring's own prompt, which asks
// for the new keyring's password where the desktop shows prompts and is
// dismissed at once where it cannot.
bool createDefaultCollection(GCancellable* cancel, GError** error) {
    ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, cancel, error));
    if (!service)
        return false;
    ObjectPtr<SecretCollection> created(
        secret_collection_create_sync(service.get(), "Default keyring", SECRET_COLLECTION_DEFAULT,
                                      SECRET_COLLECTION_CREATE_NONE, cancel, error));
    return created != nullptr;
}

// Unlocks the default collection through the keyring's own prompt.
bool unlockDefaultCollection(GCancellable* cancel, GError** error) {
    ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, cancel, error));
    if (!service)
        return false;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancel, error));
    if (!collection)
        return false;
    GList* objects = g_list_append(nullptr, collection.get());
    GList* unlocked = nullptr;
    const gint count = secret_service_unlock_sync(service.get(), objects, cancel, &unlocked, error);
    g_list_free(objects);
    g_list_free_full(unlocked, g_object_unref);
    return count > 0;
}

bool storeInDefault(const QByteArray& key, const QByteArray& value, GCancellable* cancel,
                    GError** error) {
    const QByteArray label = "Quorlaven Host " + key;
    return secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                      value.constData(), cancel, error, "key", key.constData(),
                                      nullptr);
}

Outcome storeBlocking(QByteArray key, QByteArray value, Cancellable cancel) {
    GError* error = nullptr;
    if (storeInDefault(key, value, cancel.get(), &error))
        return Outcome{};
    // A keyring with no default collection yet, or a locked one: once through
    // the keyring's prompt, then the store is tried again.
    GError* prompted = nullptr;
    bool ready = false;
    if (collectionMissing(error))
        ready = createDefaultCollection(cancel.get(), &prompted);
    else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        ready = unlockDefaultCollection(cancel.get(), &prompted);
    if (prompted && g_error_matches(prompted, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return failure("storing a secret", prompted);
    }
    if (prompted)
        g_error_free(prompted);
    if (!ready)
        return failure("storing a secret", error);
    g_error_free(error);
    error = nullptr;
    if (!storeInDefault(key, value, cancel.get(), &error))
        return failure("storing a secret", error);
    return Outcome{};
}

Outcome clearBlocking(QByteArray key, Cancellable cancel) {
    GError* error = nullptr;
    // Nothing to clear is not an error.
    secret_password_clear_sync(schema(), cancel.get(), &error, "key", key.constData(), nullptr);
    if (error)
        return failure("removing a secret", error);
    return Outcome{};
}

bool probeBlocking(Cancellable cancel) {
    // GLib ends the whole process when its shared session-bus connection
    // drops; losing the keyring must not take the host down with it.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancel.get(), nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    } else {
        return false;
    }
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancel.get(), &raw);
    ErrorPtr error(raw);
    if (!service)
        return false;
    // Connecting succeeds even without a daemon; a lookup proves someone answers.
    // Nothing is stored under this key, so nothing needs unlocking.
    gchar* probe =
        secret_password_lookup_sync(schema(), cancel.get(), &raw, "key", "probe", nullptr);
    error.reset(raw);
    secret_password_free(probe);
    g_object_unref(service);
    return !error;
}

std::string seconds(std::chrono::milliseconds limit) {
    return std::to_string((limit.count() + 999) / 1000);
}

// Runs one blocking call on a thread of its own. Detached, not pooled: the
// program waits for its pooled threads when it ends, and a call that a
// keyring prompt holds (cancelled or not, libsecret waits for the keyring to
// take the prompt down) would keep it from ending.
template <typename Call, typename... Args>
QFuture<Outcome> runDetached(Call call, Args... args) {
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    std::thread([promise, call, args...]() mutable {
        promise->addResult(call(std::move(args)...));
        promise->finish();
    }).detach();
    return future;
}

// Runs one blocking call with a deadline: when it passes, the call is
// cancelled, which also dismisses a prompt the keyring may be showing.
template <typename Call, typename... Args>
QCoro::Task<Outcome> bounded(std::chrono::milliseconds limit,
                             std::shared_ptr<SecretServiceStore::CallsInFlight> calls, Call call,
                             Args... args) {
    Cancellable cancel = makeCancellable();
    calls->cancellables.push_back(cancel);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [cancel] { g_cancellable_cancel(cancel.get()); });
    deadline.start(limit);
    // Futures are made in statements of their own: g++ 12 destroys temporaries
    // that live inside a co_await expression twice.
    QFuture<Outcome> future = runDetached(call, std::move(args)..., cancel);
    Outcome outcome = co_await future;
    deadline.stop();
    std::erase(calls->cancellables, cancel);
    if (outcome.cancelled) {
        outcome.error = "the keyring did not answer within " + seconds(limit) +
                        " s (it may be locked and waiting for its password)";
    }
    co_return outcome;
}

Outcome checked(Outcome outcome) {
    if (!outcome.error.empty())
        throw std::runtime_error(outcome.error);
    return outcome;
}

}  // namespace

std::optional<QString> SecretServiceStore::sessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return std::nullopt;
    const QString socket = runtime + QStringLiteral("/bus");
    struct stat info {};
    if (::stat(QFile::encodeName(socket).constData(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return std::nullopt;
    }
    return QStringLiteral("unix:path=") + socket;
}

bool SecretServiceStore::available(std::chrono::milliseconds limit) {
    const std::optional<QString> address = sessionBusAddress();
    if (!address)
        return false;
    // GLib would otherwise look for a bus itself, and may start one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address->toUtf8());
    Cancellable cancel = makeCancellable();
    std::packaged_task<bool()> probe([cancel] { return probeBlocking(cancel); });
    std::future<bool> answer = probe.get_future();
    // Detached: a daemon that never answers must not hold start-up, and the
    // cancelled call ends on its own shortly after.
    std::thread(std::move(probe)).detach();
    if (answer.wait_for(limit) == std::future_status::ready)
        return answer.get();
    g_cancellable_cancel(cancel.get());
    return false;
}

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds callLimit)
    : busAddress_(sessionBusAddress()),
      callLimit_(callLimit),
      calls_(std::make_shared<CallsInFlight>()) {
    if (busAddress_)
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_->toUtf8());
}

SecretServiceStore::~SecretServiceStore() {
    for (const Cancellable& cancel : calls_->cancellables)
        g_cancellable_cancel(cancel.get());
}

QString SecretServiceStore::description() const {
    return QStringLiteral("the desktop's Secret Service");
}

static void requireBus(const std::optional<QString>& address) {
    if (!address) {
        throw std::runtime_error(
            "the desktop's keyring cannot be reached: this session has no session bus");
    }
}

QCoro::Task<std::optional<QString>> SecretServiceStore::read(QString key) {
    requireBus(busAddress_);
    QCoro::Task<Outcome> call = bounded(callLimit_, calls_, &lookupBlocking, key.toUtf8());
    Outcome outcome = co_await std::move(call);
    co_return checked(std::move(outcome)).value;
}

QCoro::Task<> SecretServiceStore::write(QString key, QString value) {
    requireBus(busAddress_);
    QCoro::Task<Outcome> call =
        bounded(callLimit_, calls_, &storeBlocking, key.toUtf8(), value.toUtf8());
    Outcome outcome = co_await std::move(call);
    checked(std::move(outcome));
}

QCoro::Task<> SecretServiceStore::remove(QString key) {
    requireBus(busAddress_);
    QCoro::Task<Outcome> call = bounded(callLimit_, calls_, &clearBlocking, key.toUtf8());
    Outcome outcome = co_await std::move(call);
    checked(std::move(outcome));
}

}  // namespace qv
