// GLib's headers use the word "signals", which Qt defines as a macro: they go first.
#include <libsecret/secret.h>

#include "app/trust/secret_service_store.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <stdexcept>

namespace qv {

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

// Exceptions do not cross the worker thread intact, so workers return their error text.
struct Outcome {
    std::optional<QString> value;
    std::string error;
};

std::string describe(const char* what, GError* raw) {
    ErrorPtr error(raw);
    return std::string(what) + ": " + (error ? error->message : "unknown error");
}

Outcome checked(Outcome outcome) {
    if (!outcome.error.empty())
        throw std::runtime_error(outcome.error);
    return outcome;
}

}  // namespace

bool SecretServiceStore::available() {
    GError* raw = nullptr;
    // GLib ends the whole process when its shared session-bus connection
    // drops; losing the keyring must not take the host down with it.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
    ErrorPtr error(raw);
    if (!service)
        return false;
    // Connecting succeeds even without a daemon; a lookup proves someone answers.
    gchar* probe = secret_password_lookup_sync(schema(), nullptr, &raw, "key", "probe", nullptr);
    error.reset(raw);
    secret_password_free(probe);
    g_object_unref(service);
    return !error;
}

QString SecretServiceStore::description() const {
    return QStringLiteral("the desktop's Secret Service");
}

// The blocking libsecret calls, run on worker threads.
static Outcome lookupBlocking(QByteArray key) {
    GError* error = nullptr;
    std::unique_ptr<gchar, SecretTextDeleter> text(
        secret_password_lookup_sync(schema(), nullptr, &error, "key", key.constData(), nullptr));
    if (error)
        return Outcome{std::nullopt, describe("reading a secret", error)};
    if (!text)
        return Outcome{};
    return Outcome{QString::fromUtf8(text.get()), {}};
}

static Outcome storeBlocking(QByteArray key, QByteArray value) {
    GError* error = nullptr;
    const QByteArray label = "Quorlaven Host " + key;
    if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                    value.constData(), nullptr, &error, "key", key.constData(),
                                    nullptr)) {
        return Outcome{std::nullopt, describe("storing a secret", error)};
    }
    return Outcome{};
}

static Outcome clearBlocking(QByteArray key) {
    GError* error = nullptr;
    // Nothing to clear is not an error.
    secret_password_clear_sync(schema(), nullptr, &error, "key", key.constData(), nullptr);
    if (error)
        return Outcome{std::nullopt, describe("removing a secret", error)};
    return Outcome{};
}

// Futures are made in statements of their own: g++ 12 destroys temporaries
// that live inside a co_await expression twice.
QCoro::Task<std::optional<QString>> SecretServiceStore::read(QString key) {
    QFuture<Outcome> future = QtConcurrent::run(&lookupBlocking, key.toUtf8());
    Outcome outcome = co_await future;
    co_return checked(std::move(outcome)).value;
}

QCoro::Task<> SecretServiceStore::write(QString key, QString value) {
    QFuture<Outcome> future = QtConcurrent::run(&storeBlocking, key.toUtf8(), value.toUtf8());
    Outcome outcome = co_await future;
    checked(std::move(outcome));
}

QCoro::Task<> SecretServiceStore::remove(QString key) {
    QFuture<Outcome> future = QtConcurrent::run(&clearBlocking, key.toUtf8());
    Outcome outcome = co_await future;
    checked(std::move(outcome));
}

}  // namespace qv
