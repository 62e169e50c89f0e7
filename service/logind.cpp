#include "service/logind.h"

#include <systemd/sd-bus.h>

namespace qvsvc {
namespace {

constexpr char kDestination[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr char kSession[] = "org.freedesktop.login1.Session";
constexpr char kSeat[] = "org.freedesktop.login1.Seat";

// RAII for the reply and error objects of one call.
struct Call {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    ~Call() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
};

std::optional<std::string> stringProperty(sd_bus* bus, const std::string& path, const char* interface,
                                          const char* name) {
    Call call;
    char* value = nullptr;
    if (sd_bus_get_property_string(bus, kDestination, path.c_str(), interface, name, &call.error, &value) < 0) {
        return std::nullopt;
    }
    std::string result(value);
    free(value);
    return result;
}

}  // namespace

Logind::~Logind() {
    sd_bus_flush_close_unref(bus_);
}

std::unique_ptr<Logind> Logind::connect() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return nullptr;
    }
    return std::unique_ptr<Logind>(new Logind(bus));
}

std::optional<std::string> Logind::objectPath(const char* method, const char* signature, const void* argument) {
    Call call;
    int rc;
    if (signature[0] == 's') {
        rc = sd_bus_call_method(bus_, kDestination, kManagerPath, kManager, method, &call.error, &call.reply,
                                signature, static_cast<const char*>(argument));
    } else {
        rc = sd_bus_call_method(bus_, kDestination, kManagerPath, kManager, method, &call.error, &call.reply,
                                signature, *static_cast<const uint32_t*>(argument));
    }
    const char* path = nullptr;
    if (rc < 0 || sd_bus_message_read(call.reply, "o", &path) < 0) {
        return std::nullopt;
    }
    return std::string(path);
}

std::optional<std::string> Logind::activeSession(const std::string& seat) {
    const auto seatPath = objectPath("GetSeat", "s", seat.c_str());
    if (!seatPath) {
        return std::nullopt;
    }
    Call call;
    const char* id = nullptr;
    const char* path = nullptr;
    if (sd_bus_get_property(bus_, kDestination, seatPath->c_str(), kSeat, "ActiveSession", &call.error,
                            &call.reply, "(so)") < 0 ||
        sd_bus_message_read(call.reply, "(so)", &id, &path) < 0 || !id || !*id) {
        return std::nullopt;
    }
    return std::string(id);
}

std::optional<LogindSession> Logind::session(const std::string& id) {
    const auto path = objectPath("GetSession", "s", id.c_str());
    if (!path) {
        return std::nullopt;
    }
    LogindSession s;
    s.id = id;
    {
        Call call;
        const char* userPath = nullptr;
        if (sd_bus_get_property(bus_, kDestination, path->c_str(), kSession, "User", &call.error, &call.reply,
                                "(uo)") < 0 ||
            sd_bus_message_read(call.reply, "(uo)", &s.uid, &userPath) < 0) {
            return std::nullopt;
        }
    }
    {
        Call call;
        const char* seatId = nullptr;
        const char* seatPath = nullptr;
        if (sd_bus_get_property(bus_, kDestination, path->c_str(), kSession, "Seat", &call.error, &call.reply,
                                "(so)") >= 0 &&
            sd_bus_message_read(call.reply, "(so)", &seatId, &seatPath) >= 0 && seatId) {
            s.seat = seatId;
        }
    }
    s.user = stringProperty(bus_, *path, kSession, "Name").value_or("");
    s.display = stringProperty(bus_, *path, kSession, "Display").value_or("");
    s.type = stringProperty(bus_, *path, kSession, "Type").value_or("");
    s.sessionClass = stringProperty(bus_, *path, kSession, "Class").value_or("");
    s.state = stringProperty(bus_, *path, kSession, "State").value_or("");
    Call leaderCall;
    sd_bus_get_property_trivial(bus_, kDestination, path->c_str(), kSession, "Leader", &leaderCall.error, 'u',
                                &s.leader);
    Call lockedCall;
    int locked = 0;
    if (sd_bus_get_property_trivial(bus_, kDestination, path->c_str(), kSession, "LockedHint", &lockedCall.error,
                                    'b', &locked) < 0) {
        // Unknown lock state: treat as locked, so that nothing is served on
        // a screen we cannot place.
        locked = 1;
    }
    s.lockedHint = locked != 0;
    return s;
}

std::optional<std::string> Logind::sessionOfProcess(pid_t pid) {
    const uint32_t id = static_cast<uint32_t>(pid);
    const auto path = objectPath("GetSessionByPID", "u", &id);
    if (!path) {
        return std::nullopt;
    }
    return stringProperty(bus_, *path, kSession, "Id");
}

bool Logind::unlockSession(const std::string& id) {
    Call call;
    return sd_bus_call_method(bus_, kDestination, kManagerPath, kManager, "UnlockSession", &call.error,
                              &call.reply, "s", id.c_str()) >= 0;
}

}  // namespace qvsvc
