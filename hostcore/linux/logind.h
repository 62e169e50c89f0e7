#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "linux/dbus_connection.h"
#include "linux/unique_fd.h"

namespace qvhc {

// What the lock-screen service needs to know of one logind session.
struct LogindSession {
    std::string id;
    uint32_t uid = 0;
    std::string user;
    std::string seat;
    std::string display;       // X display, empty for text sessions
    std::string type;          // "x11", "wayland", "tty", …
    std::string sessionClass;  // "user", "greeter", "lock-screen", …
    std::string state;         // "active", "online", "closing"
    uint32_t leader = 0;
    bool lockedHint = false;
    bool lockedHintRead = false;  // false: logind's answer had no readable hint

    bool graphical() const { return (type == "x11" || type == "wayland") && !display.empty(); }
    // The screen shows no signed-in user's desktop: a greeter or lock screen
    // session of its own, or a user session whose locker is up.
    bool locked() const {
        return lockedHint || sessionClass == "greeter" || sessionClass == "lock-screen";
    }
    // locked(), when it is known: none for a user session whose lock hint
    // could not be read.
    std::optional<bool> lockedIfKnown() const {
        if (sessionClass == "greeter" || sessionClass == "lock-screen") {
            return true;
        }
        return lockedHintRead ? std::optional<bool>(lockedHint) : std::nullopt;
    }
};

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

    // By session id, as the lock-screen service names sessions.
    // The id of the seat's active session; none when it has none.
    std::optional<std::string> activeSession(const std::string& seat);
    // All of a session at once; an unreadable lock hint counts as locked, so
    // that nothing is served on a screen that cannot be placed.
    std::optional<LogindSession> session(const std::string& id);
    std::optional<std::string> sessionOfProcess(pid_t pid);
    bool unlockSession(const std::string& id);
    // Brings the session to the front of its seat.
    bool activateSession(const std::string& id);

    bool closed() const { return bus_->closed(); }

    // Takes an inhibitor lock; it holds until the descriptor is closed.
    UniqueFd inhibit(const char* what, const char* who, const char* why, const char* mode);

private:
    struct SeatSession {
        std::string id;
        std::string path;
    };
    std::optional<SeatSession> activeOfSeat(const std::string& seat);

    explicit Logind(std::unique_ptr<DBusConnection> bus) : bus_(std::move(bus)) {}
    std::optional<std::string> objectPath(const char* method, GVariant* args);
    std::optional<std::string> firstSessionOfUserOnSeat0();

    std::unique_ptr<DBusConnection> bus_;
};

}  // namespace qvhc
