#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sd_bus;

namespace qvsvc {

// What the service needs to know of one logind session.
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

    bool graphical() const { return (type == "x11" || type == "wayland") && !display.empty(); }
    // The screen shows no signed-in user's desktop: a greeter or lock screen
    // session of its own, or a user session whose locker is up.
    bool locked() const {
        return lockedHint || sessionClass == "greeter" || sessionClass == "lock-screen";
    }
};

// systemd-logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS in tests). One
// object per thread: the bus connection is not shared between threads.
class Logind {
public:
    ~Logind();
    Logind(const Logind&) = delete;
    Logind& operator=(const Logind&) = delete;

    // Null when the system bus cannot be reached.
    static std::unique_ptr<Logind> connect();

    // The id of the seat's active session; none when it has none.
    std::optional<std::string> activeSession(const std::string& seat);
    std::optional<LogindSession> session(const std::string& id);
    std::optional<std::string> sessionOfProcess(pid_t pid);
    bool unlockSession(const std::string& id);

private:
    explicit Logind(sd_bus* bus) : bus_(bus) {}
    std::optional<std::string> objectPath(const char* method, const char* signature, const void* argument);

    sd_bus* bus_;
};

}  // namespace qvsvc
