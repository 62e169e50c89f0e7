#pragma once

#include <optional>
#include <string>

#include "linux/dbus_connection.h"
#include "linux/unique_fd.h"

namespace qvhc {

// The few questions the host asks systemd-logind about sessions, and its
// sleep inhibitors. Every answer is optional: without logind (a container, a
// machine with another init) each query fails, and callers choose the safe
// reading.
class Logind {
public:
    // Null when the system bus cannot be reached.
    static std::unique_ptr<Logind> connect();

    // This process's session object path: by process, else XDG_SESSION_ID,
    // else this user's first session on seat0 (a host started outside any
    // session, by a terminal multiplexer or a service manager).
    std::optional<std::string> ownSession();
    // The session seat0 shows now; none when it shows none.
    std::optional<std::string> activeSessionOfSeat0();

    std::optional<std::string> text(const std::string& session, const char* property);
    std::optional<bool> flag(const std::string& session, const char* property);

    // Takes an inhibitor lock; it holds until the descriptor is closed.
    UniqueFd inhibit(const char* what, const char* who, const char* why, const char* mode);

private:
    explicit Logind(std::unique_ptr<DBusConnection> bus) : bus_(std::move(bus)) {}
    std::optional<std::string> objectPath(const char* method, GVariant* args);
    std::optional<std::string> firstSessionOfUserOnSeat0();

    std::unique_ptr<DBusConnection> bus_;
};

}  // namespace qvhc
