#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "linux/unique_fd.h"

namespace qvhc {

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// A private connection to the system or the session bus, opened from the bus
// address of the moment (DBUS_SYSTEM_BUS_ADDRESS, DBUS_SESSION_BUS_ADDRESS;
// never an autolaunched session bus).
// GLib's shared bus singletons remember the first address for the life of
// the process; a private connection follows the environment, and its end
// also ends anything the bus ties to it (a screensaver inhibit cookie).
class DBusConnection {
public:
    static std::unique_ptr<DBusConnection> system();
    static std::unique_ptr<DBusConnection> session();
    ~DBusConnection();
    DBusConnection(const DBusConnection&) = delete;
    DBusConnection& operator=(const DBusConnection&) = delete;

    // Calls a method and returns its reply tuple; null on any failure.
    // `args` may be a floating reference (g_variant_new) or null.
    VariantPtr call(const char* service, const char* path, const char* interface,
                    const char* method, GVariant* args, const char* replyType,
                    int timeoutMs = kTimeoutMs);
    // The same for a method that answers one file descriptor ("(h)").
    UniqueFd callForFd(const char* service, const char* path, const char* interface,
                       const char* method, GVariant* args, int timeoutMs = kTimeoutMs);
    // For signal subscriptions and calls sent without waiting for a reply.
    GDBusConnection* raw() const { return connection_; }
    // The bus went away (or closed this connection): a new one is needed.
    bool closed() const { return g_dbus_connection_is_closed(connection_) != FALSE; }

    // One property's value, unboxed; null when it cannot be read.
    VariantPtr property(const char* service, const char* path, const char* interface,
                        const char* name);

    // Short: these answers come from local daemons, and a hung one must not
    // stall a capture start or the once-a-second lock check for long.
    static constexpr int kTimeoutMs = 2000;

private:
    explicit DBusConnection(GDBusConnection* c) : connection_(c) {}
    static std::unique_ptr<DBusConnection> open(GBusType type);

    GDBusConnection* connection_;
};

}  // namespace qvhc
