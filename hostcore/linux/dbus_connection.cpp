#include "linux/dbus_connection.h"

#include <gio/gunixfdlist.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace qvhc {

namespace {

struct ObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};

}  // namespace

std::unique_ptr<DBusConnection> DBusConnection::system() {
    return open(G_BUS_TYPE_SYSTEM);
}

std::unique_ptr<DBusConnection> DBusConnection::session() {
    return open(G_BUS_TYPE_SESSION);
}

namespace {

// The session bus only where one really runs: GLib would otherwise
// autolaunch a bus of its own on the X display, which outlives the host.
std::string sessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return {};
    return "unix:path=" + socket;
}

}  // namespace

std::unique_ptr<DBusConnection> DBusConnection::open(GBusType type) {
    std::string address;
    if (type == G_BUS_TYPE_SESSION) {
        address = sessionBusAddress();
    } else {
        std::unique_ptr<gchar, decltype(&g_free)> found(
            g_dbus_address_get_for_bus_sync(type, nullptr, nullptr), &g_free);
        if (found)
            address = found.get();
    }
    if (address.empty())
        return nullptr;
    const auto flags = static_cast<GDBusConnectionFlags>(
        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* c =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    if (!c)
        return nullptr;
    // A bus that goes away must not end the host.
    g_dbus_connection_set_exit_on_close(c, FALSE);
    return std::unique_ptr<DBusConnection>(new DBusConnection(c));
}

DBusConnection::~DBusConnection() {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

VariantPtr DBusConnection::call(const char* service, const char* path, const char* interface,
                                const char* method, GVariant* args, const char* replyType,
                                int timeoutMs) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, service, path, interface, method, args,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        timeoutMs, nullptr, nullptr);
    return VariantPtr(reply);
}

UniqueFd DBusConnection::callForFd(const char* service, const char* path, const char* interface,
                                   const char* method, GVariant* args, int timeoutMs) {
    GUnixFDList* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
        connection_, service, path, interface, method, args, G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &raw, nullptr, nullptr));
    std::unique_ptr<GUnixFDList, ObjectUnref> fds(raw);
    if (!reply || !fds)
        return {};
    gint32 index = -1;
    g_variant_get(reply.get(), "(h)", &index);
    return UniqueFd(g_unix_fd_list_get(fds.get(), index, nullptr));
}

VariantPtr DBusConnection::property(const char* service, const char* path,
                                    const char* interface, const char* name) {
    VariantPtr reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", interface, name), "(v)");
    if (!reply)
        return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return VariantPtr(value);
}

}  // namespace qvhc
